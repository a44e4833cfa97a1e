#include "core/tools/line_splitter.h"

#include <QStringDecoder>

#include <cstring>

namespace loudwise::tools {

namespace {

// The next occurrence of `c` at or after `from`, or `end`.
const char* find_byte(const char* from, const char* end, char c) {
    const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

// Where a piece of at most `max` bytes of `bytes` ends: before a UTF-8 continuation byte only when
// no sequence start lies within the last three bytes (then the bytes are not UTF-8 anyway).
qsizetype piece_end(const QByteArray& bytes, qsizetype max) {
    for (qsizetype cut = max; cut > 0 && cut > max - 4; --cut)
        if ((static_cast<unsigned char>(bytes.at(cut)) & 0xC0) != 0x80) return cut;
    return max;
}

}  // namespace

void LineSplitter::split_off_full_pieces(QByteArray& bytes, QList<QByteArray>& lines) const {
    if (bytes.size() <= max_line_bytes_) return;
    qsizetype from = 0;
    while (bytes.size() - from > max_line_bytes_) {
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + from, bytes.size() - from);
        const qsizetype cut = piece_end(rest, max_line_bytes_);
        lines.append(QByteArray(rest.constData(), cut));
        from += cut;
    }
    bytes.remove(0, from);
}

void LineSplitter::take_line(QByteArray line, QList<QByteArray>& lines) const {
    split_off_full_pieces(line, lines);
    lines.append(std::move(line));
}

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
            // An unfinished line gives its full pieces now and keeps only the rest.
            split_off_full_pieces(pending_, lines);
            break;
        }
        if (pending_.isEmpty()) {
            take_line(QByteArray(pos, eol - pos), lines);
        } else {
            pending_.append(pos, eol - pos);
            take_line(std::move(pending_), lines);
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

}  // namespace loudwise::tools
