#pragma once
// A results file: one JSON line per file, appended as each file ends, so a run killed at any moment
// keeps what it finished. A line is appended in one write, so runs that share the file (a job
// started again while its first run goes on) never mix their lines; a line cut short by a crash is
// ended before the next, and a reader skips what is not a whole record. A later run reads the
// success records back to leave the files they name alone, while the file, its size, its
// modification time and the settings are still those recorded.

#include "core/batch/batch_list.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QString>

namespace loudwise::batch {

class FileAction;

// A record longer than this is no record (a reader skips it).
inline constexpr qsizetype RESULTS_LINE_MAX_BYTES = 1024 * 1024;

// The hash of what decides a file's result (the action's settings), as 16 hex digits.
QString settings_hash(const FileAction& action);

// ffmpeg's version as it tells it ("5.1.9-0+deb12u1"), asked once with a time limit; empty when it
// cannot be told.
QString tool_version(const QString& program);

// What every record of a run carries besides the file's result.
struct RecordContext {
    QString settings_hash;
    QString program_version;
    QString tool_version;
};

// A file's modification time as a record holds it: milliseconds since 1970 (UTC).
qint64 modification_ms(const QFileInfo& info);

// `result` (as result_json() gives it) with the input's size and modification time as it was read
// (negative: unknown), the settings' hash, the versions and the time it ended.
QJsonObject result_record(QJsonObject result, qint64 input_size, qint64 input_mtime_ms, const RecordContext& context);

class ResultsFile {
public:
    ResultsFile() = default;
    ~ResultsFile();
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    // Opens `path` for appending (made when missing, its folder too). False with `error` set when
    // it cannot be written.
    bool open(const QString& path, QString* error);
    bool is_open() const;
    // Appends one record as one line, in one write; false when it could not be written whole.
    bool append(const QJsonObject& record, QString* error = nullptr);

private:
    bool write_all(const QByteArray& bytes, QString* error);
    // The system's own handle, opened for appending only: every write lands at the file's end as
    // one piece, whoever else appends (O_APPEND; FILE_APPEND_DATA on Windows, where a QFile would
    // write at the offset it had found).
#ifdef Q_OS_WIN
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The files an earlier run did: the success records of a results file with the given settings.
class DoneRecords {
public:
    // Reads `path`; a missing file records nothing. False with `error` set when it cannot be read.
    bool read(const QString& path, const QString& settings_hash, QString* error);
    // Whether `input` (as given) is recorded as done, with the size and modification time of `info`.
    bool contains(const QString& input, const QFileInfo& info) const;
    int size() const { return count_; }

private:
    PathKeyIndex done_;
    int count_ = 0;
};

}  // namespace loudwise::batch
