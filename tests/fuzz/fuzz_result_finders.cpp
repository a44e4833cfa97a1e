// The tool's output as the jobs read it: the JSON result block, the attached picture, and the
// description of the pipe's audio with the audio itself (the input's first half as standard error,
// the rest as the bytes of standard output).
#include "core/loudness/analysis_result.h"
#include "core/loudness/meter.h"
#include "core/meter/pcm_measurement.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    loudwise::loudness::extract_analysis_result(output);
    loudwise::loudness::attached_picture_stream(output);
    loudwise::meter::PcmMeasurement pcm;
    const qsizetype half = qsizetype(size / 2);
    for (const QString& line : QString::fromUtf8(reinterpret_cast<const char*>(data), half).split(QLatin1Char('\n')))
        pcm.take_line(line);
    pcm.take_bytes(QByteArrayView(reinterpret_cast<const char*>(data) + half, qsizetype(size) - half));
    pcm.finish();
    return 0;
}
