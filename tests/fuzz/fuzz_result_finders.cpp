// The tool's output as the analysis reads it: the JSON result block and the meter's summary.
#include "core/loudness/analysis_result.h"
#include "core/loudness/meter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    loudwise::loudness::extract_analysis_result(output);
    loudwise::loudness::extract_meter_summary(output);
    loudwise::loudness::attached_picture_stream(output);
    return 0;
}
