// A tool's standard error cut into chunks where the first byte says: the splitter gives the same
// lines however the stream is cut, and no piece is longer than its limit.
#include "core/tools/line_splitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArrayList split(QByteArrayView stream, qsizetype chunk, qsizetype limit) {
    loudwise::tools::LineSplitter splitter(limit);
    QByteArrayList lines;
    for (qsizetype at = 0; at < stream.size(); at += chunk) lines += splitter.feed(stream.sliced(at, qMin(chunk, stream.size() - at)));
    if (auto last = splitter.finish()) lines << *last;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const qsizetype chunk = data[0] % 17 + 1;
    const qsizetype limit = data[1] % 61 + 4;
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size) - 2);
    const QByteArrayList whole = split(stream, stream.size() + 1, 1 << 30);
    const QByteArrayList cut = split(stream, chunk, 1 << 30);
    if (whole != cut) std::abort();
    for (const QByteArray& piece : split(stream, chunk, limit)) {
        if (piece.size() > limit) std::abort();
        loudwise::tools::decode_tool_line(piece);
    }
    return 0;
}
