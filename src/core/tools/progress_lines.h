#pragma once
// How far a tool has come, read from its own lines: "Duration: 00:01:02.50, start: ..." once per
// input, and "... time=00:00:12.34 ..." on each progress line.

#include <QStringView>

#include <optional>

namespace loudwise::tools {

// Seconds of a "HH:MM:SS.cc" text; nothing for anything else (also "N/A").
std::optional<double> parse_clock_seconds(QStringView text);

// The input's duration from a "Duration:" line, or nothing.
std::optional<double> duration_from_line(QStringView line);

// The position from a progress line's "time=", or nothing.
std::optional<double> position_from_line(QStringView line);

}  // namespace loudwise::tools
