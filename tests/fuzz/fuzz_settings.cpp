// options.ini as read at start-up: any bytes, in UTF-8 and in a single-byte encoding.
#include "core/settings/config.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto encoding : {QStringConverter::Utf8, QStringConverter::Latin1}) {
        const auto values = loudwise::settings::parse_settings_file(bytes, encoding);
        if (values.log_file_size_kb) loudwise::settings::parse_whole_number(*values.log_file_size_kb);
    }
    return 0;
}
