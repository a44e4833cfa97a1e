#pragma once
// The two rolling log files in the settings' log folder (the working directory for a portable copy,
// the user's state folder otherwise; made by the first write) and the banner that opens each log entry.
// One rule keeps a file small: in single-entry mode the write that begins an entry empties the file
// first; in size mode a file at or above the limit is cut to the later half of its lines first.
// A failed write is printed on standard output and never reaches the caller.

#include <QDateTime>
#include <QString>

namespace loudwise::settings {
class Config;
}

namespace loudwise::logging {

inline const QString LOG_FILE_NAME = QStringLiteral("normalization.log");
inline const QString ANALYSIS_LOG_FILE_NAME = QStringLiteral("analysis.log");

// One write keeps at most this much of its text: its start and its end, with the gap marked.
inline constexpr qsizetype LOG_WRITE_HEAD_CHARS = 256 * 1024;
inline constexpr qsizetype LOG_WRITE_TAIL_CHARS = 768 * 1024;

// Whether a write is the first piece of a log entry (the one that starts with the banner) or a later one.
enum class LogEntryPart { Begins, Continues };

// "======================== YYYY-MM-DD HH:MM:SS ========================\n", from the date and time as given.
QString log_entry_banner(const QDateTime& time);
QString log_entry_banner();  // with the local time now

// The settings are read once, at the start of each call; the text is written unchanged (UTF-8, text mode).
void append_log(const QString& text, const settings::Config& config,
                LogEntryPart part = LogEntryPart::Continues);
void append_analysis_log(const QString& text, const settings::Config& config,
                         LogEntryPart part = LogEntryPart::Continues);
void _append_log_with_rolling(const QString& log_file_name, const QString& text, const settings::Config& config,
                              LogEntryPart part = LogEntryPart::Continues);

}  // namespace loudwise::logging
