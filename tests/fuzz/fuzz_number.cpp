// The number grammars: the custom target values and the whole numbers of the log size.
#include "core/loudness/targets.h"
#include "core/settings/config.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    loudwise::loudness::parse_target_number(text);
    loudwise::settings::parse_whole_number(text);
    return 0;
}
