#include "core/logging/rolling_log.h"

#include "core/settings/config.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

namespace loudwise::logging {

namespace {

void report_failure(const QString& log_file_name, const QString& error) {
    const QByteArray line =
        QStringLiteral("Error writing to log file %1: %2\n").arg(log_file_name, error).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// Where the line after the one starting at `from` begins; LF, CR and CRLF each end a line.
qsizetype next_line_start(QByteArrayView bytes, qsizetype from) {
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    const char* eol = std::find_if(begin + from, end, [](char c) { return c == '\n' || c == '\r'; });
    if (eol == end) return bytes.size();
    if (*eol == '\r' && eol + 1 != end && eol[1] == '\n') ++eol;
    return (eol + 1) - begin;
}

// The offset of line floor(n / 2), so the kept tail is the larger half with an odd count. Works on the
// bytes as they are: the kept lines stay byte for byte, whatever their encoding or line ends.
qsizetype later_half_offset(QByteArrayView bytes) {
    qsizetype lines = 0;
    for (qsizetype pos = 0; pos < bytes.size(); pos = next_line_start(bytes, pos)) ++lines;
    qsizetype pos = 0;
    for (qsizetype skip = lines / 2; skip > 0; --skip) pos = next_line_start(bytes, pos);
    return pos;
}

// The limit of size mode in bytes, log_file_size_kb × 1024; a size read from options.ini has no upper
// bound, so the product is held at the 64-bit range instead of wrapping.
qint64 log_size_limit_bytes(qint64 log_file_size_kb) {
    constexpr qint64 unit = 1024;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    if (log_file_size_kb > max / unit) return max;
    if (log_file_size_kb < min / unit) return min;
    return log_file_size_kb * unit;
}

bool write_all(QFile& file, const QByteArray& bytes) {
    return file.write(bytes) == bytes.size() && file.flush();
}

// Cuts a file at or above the limit to the later half of its lines. False (with `error`) on failure.
bool cut_to_later_half(const QString& log_file_name, QString& error) {
    QFile file(log_file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    file.close();

    const qsizetype offset = later_half_offset(bytes);
    if (offset == 0) return true;  // a single line stays whole: nothing to rewrite

    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !write_all(file, bytes.sliced(offset))) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

QString log_entry_banner(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::asprintf("======================== %04d-%02d-%02d %02d:%02d:%02d ========================\n",
                             d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QString log_entry_banner() { return log_entry_banner(QDateTime::currentDateTime()); }

void append_log(const QString& text, const settings::Config& config, LogEntryPart part) {
    _append_log_with_rolling(LOG_FILE_NAME, text, config, part);
}

void append_analysis_log(const QString& text, const settings::Config& config, LogEntryPart part) {
    _append_log_with_rolling(ANALYSIS_LOG_FILE_NAME, text, config, part);
}

void _append_log_with_rolling(const QString& log_file_name, const QString& text, const settings::Config& config,
                              LogEntryPart part) {
    try {
        // Read once: the Options dialog may store new values while a run writes.
        const bool single_entry = config.single_log_entry_enabled();
        const qint64 limit = log_size_limit_bytes(config.log_file_size_kb());

        // Single-entry mode keeps the whole latest entry: only its first piece empties the file.
        const bool empty_first = single_entry && part == LogEntryPart::Begins;
        QString error;
        if (!single_entry) {
            const QFileInfo info(log_file_name);
            if (info.exists() && info.size() >= limit && !cut_to_later_half(log_file_name, error)) {
                report_failure(log_file_name, error);
                return;
            }
        }

        QFile file(log_file_name);
        const QIODevice::OpenMode mode =
            QIODevice::WriteOnly | QIODevice::Text | (empty_first ? QIODevice::Truncate : QIODevice::Append);
        if (!file.open(mode) || !write_all(file, text.toUtf8())) report_failure(log_file_name, file.errorString());
    } catch (const std::exception& e) {
        // Out of memory while holding a large file: still nothing may reach the caller.
        report_failure(log_file_name, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace loudwise::logging
