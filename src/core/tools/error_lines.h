#pragma once
// What a failed tool said last: the cause of a failure usually stands on the tool's last lines,
// after a banner of thirty and more lines that the user does not need to read first.

#include <QString>
#include <QStringList>

namespace loudwise::tools {

// At most this many characters of one line are kept.
inline constexpr qsizetype ERROR_LINE_MAX_CHARS = 300;

// The last `count` lines of `output` that hold more than blanks, progress lines ("size= ... time=")
// and the banner (version, build, libraries) left out, each stripped and clipped, in their order.
QStringList last_error_lines(const QString& output, int count = 3);

}  // namespace loudwise::tools
