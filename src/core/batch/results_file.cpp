#include "core/batch/results_file.h"

#include "core/batch/batch_plan.h"
#include "core/loudness/file_ops.h"
#include "core/tools/tool_process.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace loudwise::batch {

namespace {

// How long ffmpeg may take to tell its version.
constexpr int TOOL_VERSION_TIME_LIMIT_MS = 10000;

QString done_key(const QString& input, qint64 size, qint64 mtime_ms) {
    return QDir::cleanPath(input) + QLatin1Char('\0') + QString::number(size) + QLatin1Char('\0') + QString::number(mtime_ms);
}

}  // namespace

qint64 modification_ms(const QFileInfo& info) { return info.lastModified().toMSecsSinceEpoch(); }

QString settings_hash(const FileAction& action) {
    return QString::fromLatin1(
        QCryptographicHash::hash(action.settings_text().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString tool_version(const QString& program) {
    tools::ToolRunOptions options;
    options.merge_standard_output = true;
    options.time_limit_ms = TOOL_VERSION_TIME_LIMIT_MS;
    options.output_head_chars = 4096;
    options.output_tail_chars = 0;
    const tools::ToolRunResult run = tools::run_tool(program, {QStringLiteral("-version")}, {}, options);
    if (run.outcome != tools::ToolOutcome::Finished || run.exit_code != 0) return {};
    // "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) ..."
    const QStringList words = run.output.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype at = words.indexOf(QStringLiteral("version"));
    return at >= 0 && at + 1 < words.size() ? words[at + 1] : QString();
}

QJsonObject result_record(QJsonObject result, qint64 input_size, qint64 input_mtime_ms, const RecordContext& context) {
    auto number = [](qint64 v) { return v >= 0 ? QJsonValue(double(v)) : QJsonValue(QJsonValue::Null); };
    result.insert(QStringLiteral("input_size"), number(input_size));
    result.insert(QStringLiteral("input_mtime_ms"), number(input_size >= 0 ? input_mtime_ms : -1));
    result.insert(QStringLiteral("settings"), context.settings_hash);
    result.insert(QStringLiteral("version"), context.program_version);
    result.insert(QStringLiteral("ffmpeg"), context.tool_version.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                           : QJsonValue(context.tool_version));
    result.insert(QStringLiteral("ended"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return result;
}

#ifdef Q_OS_WIN
ResultsFile::~ResultsFile() {
    if (handle_) CloseHandle(handle_);
}
bool ResultsFile::is_open() const { return handle_ != nullptr; }
#else
ResultsFile::~ResultsFile() {
    if (fd_ >= 0) ::close(fd_);
}
bool ResultsFile::is_open() const { return fd_ >= 0; }
#endif

bool ResultsFile::open(const QString& path, QString* error) {
    QString why;
    if (!loudness::make_folders(QFileInfo(path).absolutePath(), &why)) {
        if (error) *error = why;
        return false;
    }
    // A last line that a killed run left without its end gets one, so the next record starts afresh.
    bool ends_whole = true;
    {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.size() > 0 && existing.seek(existing.size() - 1))
            ends_whole = existing.read(1) == "\n";
    }
#ifdef Q_OS_WIN
    handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), FILE_APPEND_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        handle_ = nullptr;
        if (error) *error = qt_error_string(int(GetLastError()));
        return false;
    }
#else
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) *error = qt_error_string(errno);
        return false;
    }
#endif
    return ends_whole || write_all("\n", error);
}

bool ResultsFile::write_all(const QByteArray& bytes, QString* error) {
#ifdef Q_OS_WIN
    DWORD written = 0;
    if (handle_ && WriteFile(handle_, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
        qsizetype(written) == bytes.size())
        return true;
    if (error) *error = qt_error_string(int(GetLastError()));
    return false;
#else
    // One write as a rule; a short one (a full disk) goes on with the rest.
    qsizetype done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = qt_error_string(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return fd_ >= 0;
#endif
}

bool ResultsFile::append(const QJsonObject& record, QString* error) {
    return write_all(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n', error);
}

bool DoneRecords::read(const QString& path, const QString& settings_hash, QString* error) {
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(RESULTS_LINE_MAX_BYTES);
        if (!line.endsWith('\n') && !file.atEnd()) {
            // Longer than a record may be: the rest of it is passed over.
            while (!file.atEnd() && !file.readLine(RESULTS_LINE_MAX_BYTES).endsWith('\n')) {
            }
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("status")).toString() != QLatin1String("Success") ||
            o.value(QStringLiteral("settings")).toString() != settings_hash)
            continue;
        const QJsonValue size = o.value(QStringLiteral("input_size"));
        const QJsonValue mtime = o.value(QStringLiteral("input_mtime_ms"));
        if (!size.isDouble() || !mtime.isDouble()) continue;
        if (done_.insert(done_key(o.value(QStringLiteral("file")).toString(), qint64(size.toDouble()), qint64(mtime.toDouble())),
                         count_) < 0)
            ++count_;
    }
    return true;
}

bool DoneRecords::contains(const QString& input, const QFileInfo& info) const {
    return count_ > 0 && done_.find(done_key(input, info.size(), modification_ms(info))) >= 0;
}

}  // namespace loudwise::batch
