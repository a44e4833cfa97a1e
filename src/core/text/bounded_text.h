#pragma once
// Text from outside (a tool's output, a log entry) held in bounded memory: the head and the tail
// are kept, the middle is counted and left out, with a marked gap where it was.

#include <QString>

namespace loudwise::text {

// "[... N characters left out ...]" on a line of its own.
QString gap_marker(qsizetype left_out);

class BoundedText {
public:
    BoundedText(qsizetype head_chars, qsizetype tail_chars) : head_limit_(head_chars), tail_limit_(tail_chars) {}

    void append(QStringView piece);
    // Head, the gap marker if anything was left out, then the tail.
    QString text() const;
    qsizetype left_out() const { return left_out_; }
    bool empty() const { return head_.isEmpty(); }

private:
    qsizetype head_limit_;
    qsizetype tail_limit_;
    QString head_;
    QString tail_;  // may hold up to twice tail_limit_ between trims, so appending stays linear
    qsizetype left_out_ = 0;
};

// `text` itself when it is at most head + tail characters long, else its head and tail with the gap marked.
QString head_and_tail(const QString& text, qsizetype head_chars, qsizetype tail_chars);

// One line for a place that lays text out at once (the panel, a message box): at most `max_chars`
// characters, a longer one cut with "…" at its end.
QString clip_line(const QString& line, qsizetype max_chars);
// Each line of `text` clipped as above, and at most `max_lines` lines (then a line "…").
QString clip_lines(const QString& text, qsizetype max_chars, qsizetype max_lines);

}  // namespace loudwise::text
