#include "core/text/bounded_text.h"

#include <algorithm>

namespace loudwise::text {

namespace {

const QChar ELLIPSIS(0x2026);

// A cut never separates the two halves of a surrogate pair.
qsizetype safe_cut(QStringView text, qsizetype at) {
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate()) return at - 1;
    return at;
}

// The line itself, or its first max_chars - 1 characters and "…".
QString clipped(QStringView line, qsizetype max_chars) {
    if (line.size() <= max_chars) return line.toString();
    return line.first(safe_cut(line, std::max<qsizetype>(0, max_chars - 1))).toString() + ELLIPSIS;
}

}  // namespace

QString gap_marker(qsizetype left_out) {
    return QStringLiteral("\n[... %1 characters left out ...]\n").arg(left_out);
}

void BoundedText::append(QStringView piece) {
    if (head_.size() < head_limit_) {
        const qsizetype room = safe_cut(piece, std::min(piece.size(), head_limit_ - head_.size()));
        head_ += piece.first(room);
        piece = piece.sliced(room);
        if (piece.isEmpty()) return;
        // A pair cut short at the head's end goes to the tail whole.
        head_limit_ = head_.size();
    }
    tail_ += piece;
    if (tail_.size() > 2 * tail_limit_) {
        const qsizetype drop = safe_cut(tail_, tail_.size() - tail_limit_);
        left_out_ += drop;
        tail_.remove(0, drop);
    }
}

QString BoundedText::text() const {
    if (tail_.size() <= tail_limit_ && left_out_ == 0) return head_ + tail_;
    const qsizetype drop = safe_cut(tail_, tail_.size() - std::min(tail_.size(), tail_limit_));
    return head_ + gap_marker(left_out_ + drop) + QStringView(tail_).sliced(drop).toString();
}

QString head_and_tail(const QString& text, qsizetype head_chars, qsizetype tail_chars) {
    if (text.size() <= head_chars + tail_chars) return text;
    BoundedText bounded(head_chars, tail_chars);
    bounded.append(text);
    return bounded.text();
}

QString clip_line(const QString& line, qsizetype max_chars) { return clipped(line, max_chars); }

QString clip_lines(const QString& text, qsizetype max_chars, qsizetype max_lines) {
    QString out;
    qsizetype lines = 0;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0) end = text.size();
        if (lines == max_lines) {
            out += QLatin1Char('\n');
            out += ELLIPSIS;
            break;
        }
        if (lines > 0) out += QLatin1Char('\n');
        out += clipped(QStringView(text).sliced(pos, end - pos), max_chars);
        ++lines;
        pos = end + 1;
    }
    return out;
}

}  // namespace loudwise::text
