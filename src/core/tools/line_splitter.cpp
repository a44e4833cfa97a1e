#include "core/tools/line_splitter.h"

#include <QStringDecoder>

#include <cstring>

namespace loudwise::loudness {

namespace {

// The next occurrence of `c` at or after `from`, or `end`.
const char* find_byte(const char* from, const char* end, char c) {
    const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace

QList<QByteArray> LineSplitter::feed(QByteArrayView chunk) {
    QList<QByteArray> lines;
    const char* pos = chunk.data();
    const char* const end = pos + chunk.size();
    if (pos == end) return lines;
    if (skip_next_lf_) {
        skip_next_lf_ = false;
        if (*pos == '\n') ++pos;
    }

    // Each search result is kept until passed, so a chunk is scanned about twice at most,
    // however many lines it holds and whichever of the two line ends it lacks.
    const char* next_cr = find_byte(pos, end, '\r');
    const char* next_lf = find_byte(pos, end, '\n');
    while (pos != end) {
        if (next_cr < pos) next_cr = find_byte(pos, end, '\r');
        if (next_lf < pos) next_lf = find_byte(pos, end, '\n');
        const char* eol = next_cr < next_lf ? next_cr : next_lf;
        if (eol == end) {
            pending_.append(pos, end - pos);
            break;
        }
        if (pending_.isEmpty()) {
            lines.append(QByteArray(pos, eol - pos));
        } else {
            pending_.append(pos, eol - pos);
            lines.append(std::move(pending_));
            pending_ = QByteArray();
        }
        pos = eol + 1;
        if (*eol == '\r') {
            if (pos == end) skip_next_lf_ = true;
            else if (*pos == '\n') ++pos;
        }
    }
    return lines;
}

std::optional<QByteArray> LineSplitter::finish() {
    skip_next_lf_ = false;
    if (pending_.isEmpty()) return std::nullopt;
    std::optional<QByteArray> last(std::move(pending_));
    pending_ = QByteArray();
    return last;
}

QString decode_tool_line(const QByteArray& line) {
    // Stateless: an incomplete sequence at the end is replaced too, not kept for a next call.
    // A byte-order mark is kept as a character: it is part of the line, not a file header.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

}  // namespace loudwise::loudness
