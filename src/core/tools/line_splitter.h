#pragma once
// Splits a tool's standard error into lines as the bytes arrive. CR, LF and CRLF each end one line,
// also when CR and LF come in different chunks: a CR ends its line at once, so progress lines that
// the tool rewrites with a bare CR come out live, and an LF right after it is swallowed.
// A line longer than the splitter's limit comes out in pieces of at most that many bytes, cut
// between UTF-8 sequences, so a tool that never ends its line cannot make the splitter grow.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace loudwise::tools {

// Longest piece of one line that a tool's reader holds.
inline constexpr qsizetype MAX_TOOL_LINE_BYTES = 64 * 1024;

class LineSplitter {
public:
    explicit LineSplitter(qsizetype max_line_bytes = MAX_TOOL_LINE_BYTES) : max_line_bytes_(max_line_bytes < 4 ? 4 : max_line_bytes) {}

    // The lines that this chunk completes, without their line ends, in order.
    QList<QByteArray> feed(QByteArrayView chunk);
    // At the end of the stream: the last piece that no line end closed, if it is not empty.
    // Leaves the splitter ready for a new stream.
    std::optional<QByteArray> finish();

private:
    void split_off_full_pieces(QByteArray& bytes, QList<QByteArray>& lines) const;
    void take_line(QByteArray line, QList<QByteArray>& lines) const;

    qsizetype max_line_bytes_;
    QByteArray pending_;        // the start of a line whose end has not arrived yet
    bool skip_next_lf_ = false; // the previous chunk ended with a CR
};

// Tool output is decoded as UTF-8 with each invalid sequence replaced by U+FFFD.
QString decode_tool_line(const QByteArray& line);

}  // namespace loudwise::tools
