// A language file, and the {name} formatter on each of its texts with a few values.
#include "core/i18n/catalogue.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const loudwise::i18n::FormatValues values = {
        {QStringLiteral("filename"), QStringLiteral("{a}.wav")}, {QStringLiteral("error"), QStringLiteral("}}{")},
        {QString(), QStringLiteral("empty")}};
    if (const auto texts = loudwise::i18n::parse_catalogue(bytes)) {
        for (auto it = texts->constBegin(); it != texts->constEnd(); ++it) loudwise::i18n::format_text(it.value(), values);
    }
    // The formatter on the raw text too, whatever the JSON parser made of it.
    loudwise::i18n::format_text(QString::fromUtf8(bytes), values);
    return 0;
}
