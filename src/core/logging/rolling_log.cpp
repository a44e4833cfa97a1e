#include "core/logging/rolling_log.h"

#include "core/settings/config.h"
#include "core/text/bounded_text.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>

namespace loudwise::logging {

namespace {

void report_failure(const QString& log_file_name, const QString& error) {
    const QByteArray line =
        QStringLiteral("Error writing to log file %1: %2\n").arg(log_file_name, error).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// Cutting works through the file in pieces of this size, so it needs no more memory for a 2 GB log
// than for a small one.
constexpr qint64 CUT_CHUNK_BYTES = 1 << 20;

// The number of lines: LF, CR and CRLF each end one; a last piece without a line end is a line too.
// One pass from the start, a chunk at a time. -1 on a read failure.
qint64 count_lines(QFile& file) {
    qint64 lines = 0;
    bool in_line = false;   // bytes of an unfinished line have been seen
    bool after_cr = false;  // the previous byte was a CR (an LF right after it is part of that end)
    if (!file.seek(0)) return -1;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(CUT_CHUNK_BYTES);
        if (chunk.isEmpty()) break;
        // Most logs end their lines with LF alone: such a chunk is counted at memory speed.
        if (!chunk.contains('\r') && !(after_cr && chunk.front() == '\n')) {
            lines += std::count(chunk.cbegin(), chunk.cend(), '\n');
            in_line = chunk.back() != '\n';
            after_cr = false;
            continue;
        }
        for (const char c : chunk) {
            if (c == '\n') {
                if (!after_cr) ++lines;
                in_line = false;
                after_cr = false;
            } else if (c == '\r') {
                ++lines;
                in_line = false;
                after_cr = true;
            } else {
                in_line = true;
                after_cr = false;
            }
        }
    }
    if (file.error() != QFileDevice::NoError) return -1;
    return lines + (in_line ? 1 : 0);
}

// The offsets where the last lines start, reading back from the end a chunk at a time: starts[j - 1]
// is the start of the j-th line from the end. Stops once `enough(j, start)` holds or `wanted` are
// found. A line starts at 0, after an LF, or after a CR that no LF follows. False on a read failure.
template <typename Enough>
bool line_starts_from_end(QFile& file, qint64 wanted, QList<qint64>& starts, Enough enough) {
    const qint64 size = file.size();
    qint64 pos = size;
    bool next_is_lf = false;  // the byte after the one looked at is an LF
    while (pos > 0) {
        const qint64 from = std::max<qint64>(0, pos - CUT_CHUNK_BYTES);
        if (!file.seek(from)) return false;
        const QByteArray chunk = file.read(pos - from);
        if (chunk.size() != pos - from) return false;
        for (qsizetype i = chunk.size() - 1; i >= 0; --i) {
            const char c = chunk.at(i);
            const qint64 start = from + i + 1;  // where a line starts if this byte ends one
            const bool ends_line = c == '\n' || (c == '\r' && !next_is_lf);
            if (ends_line && start < size) {
                starts.append(start);
                if (starts.size() >= wanted || enough(starts.size(), start)) return true;
            }
            next_is_lf = c == '\n';
        }
        pos = from;
    }
    if (size > 0) starts.append(0);
    return true;
}

// Where the kept part begins: the later half of the lines stays (floor(n / 2) go, so an odd count
// keeps the larger part), halved again while it is still at or above the limit and more than one
// line, so one cut brings any file below the limit unless its last line alone is not. 0 when
// nothing goes. False on a read failure.
bool kept_offset(QFile& file, qint64 limit, qint64& offset) {
    offset = 0;
    const qint64 size = file.size();
    const qint64 lines = count_lines(file);
    if (lines < 0) return false;
    if (lines <= 1) return true;
    QList<qint64> keep_counts;  // descending: after the first halving, then after each further one
    for (qint64 k = lines - lines / 2;; k -= k / 2) {
        keep_counts.append(k);
        if (k <= 1) break;
    }
    QList<qint64> starts;
    const qint64 fewest = keep_counts.last();
    if (!line_starts_from_end(file, keep_counts.first(), starts,
                              [&](qint64 j, qint64 start) { return j >= fewest && size - start >= limit; }))
        return false;
    // The largest count whose lines lie below the limit, else the smallest count.
    for (const qint64 k : keep_counts) {
        if (k > starts.size()) continue;
        offset = starts.at(k - 1);
        if (size - offset < limit) break;
    }
    return true;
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

// Cuts a file at or above the limit as kept_offset says: the kept bytes move to the front a chunk at
// a time and the file is shortened. False (with `error`) on failure.
bool cut_to_later_half(const QString& log_file_name, qint64 limit, QString& error) {
    QFile file(log_file_name);
    if (!file.open(QIODevice::ReadWrite)) {
        error = file.errorString();
        return false;
    }
    qint64 offset = 0;
    if (!kept_offset(file, limit, offset)) {
        error = file.errorString();
        return false;
    }
    if (offset == 0) return true;  // a single line stays whole: nothing to rewrite
    const qint64 kept = file.size() - offset;
    for (qint64 done = 0; done < kept;) {
        QByteArray chunk;
        if (file.seek(offset + done)) chunk = file.read(std::min(CUT_CHUNK_BYTES, kept - done));
        if (chunk.isEmpty() || !file.seek(done) || file.write(chunk) != chunk.size()) {
            error = file.errorString();
            return false;
        }
        done += chunk.size();
    }
    if (!file.resize(kept) || !file.flush()) {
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
    _append_log_with_rolling(config.log_file_path(LOG_FILE_NAME), text, config, part);
}

void append_analysis_log(const QString& text, const settings::Config& config, LogEntryPart part) {
    _append_log_with_rolling(config.log_file_path(ANALYSIS_LOG_FILE_NAME), text, config, part);
}

void _append_log_with_rolling(const QString& log_file_name, const QString& text, const settings::Config& config,
                              LogEntryPart part) {
    // Jobs side by side write to the same files. One writer at a time: an append is one write only
    // on POSIX (Windows moves to the end, then writes), and the cut must not meet another append.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    try {
        // Read once: the Options dialog may store new values while a run writes.
        const bool single_entry = config.single_log_entry_enabled();
        const qint64 limit = log_size_limit_bytes(config.log_file_size_kb());

        // Single-entry mode keeps the whole latest entry: only its first piece empties the file.
        const bool empty_first = single_entry && part == LogEntryPart::Begins;
        QString error;
        if (!single_entry) {
            const QFileInfo info(log_file_name);
            if (info.exists() && info.size() >= limit && !cut_to_later_half(log_file_name, limit, error)) {
                report_failure(log_file_name, error);
                return;
            }
        }

        QFile file(log_file_name);
        // The user's log folder is made by the first write.
        const QString folder = QFileInfo(log_file_name).absolutePath();
        if (!QDir().mkpath(folder)) {
            report_failure(log_file_name, QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
            return;
        }
        const QIODevice::OpenMode mode =
            QIODevice::WriteOnly | QIODevice::Text | (empty_first ? QIODevice::Truncate : QIODevice::Append);
        if (!file.open(mode) || !write_all(file, text::head_and_tail(text, LOG_WRITE_HEAD_CHARS, LOG_WRITE_TAIL_CHARS).toUtf8())) report_failure(log_file_name, file.errorString());
    } catch (const std::exception& e) {
        // Out of memory while holding a large file: still nothing may reach the caller.
        report_failure(log_file_name, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace loudwise::logging
