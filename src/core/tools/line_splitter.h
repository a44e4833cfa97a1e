#pragma once
// Splits a tool's standard error into lines as the bytes arrive. CR, LF and CRLF each end one line,
// also when CR and LF come in different chunks: a CR ends its line at once, so progress lines that
// the tool rewrites with a bare CR come out live, and an LF right after it is swallowed.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace loudwise::loudness {

class LineSplitter {
public:
    // The lines that this chunk completes, without their line ends, in order.
    QList<QByteArray> feed(QByteArrayView chunk);
    // At the end of the stream: the last piece that no line end closed, if it is not empty.
    // Leaves the splitter ready for a new stream.
    std::optional<QByteArray> finish();

private:
    QByteArray pending_;        // the start of a line whose end has not arrived yet
    bool skip_next_lf_ = false; // the previous chunk ended with a CR
};

// Tool output is decoded as UTF-8 with each invalid sequence replaced by U+FFFD.
QString decode_tool_line(const QByteArray& line);

}  // namespace loudwise::loudness
