#include "core/loudness/file_ops.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace loudwise::loudness {

namespace {

std::filesystem::path native_path(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool sync_open_file(QFile& file) {
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// The folder's entry of a file just renamed is made durable too (a no-op where folders cannot be
// opened, as on Windows).
void sync_folder_of(const QString& path) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)path;
#endif
}

}  // namespace

bool path_exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

bool replace_file(const QString& from, const QString& to, QString* error) {
    std::error_code code;
    // The new file takes the permissions of the one it replaces (a read-only output stays read-only).
    const auto old_status = std::filesystem::status(native_path(to), code);
    if (!code && std::filesystem::exists(old_status)) {
        std::filesystem::permissions(native_path(from), old_status.permissions(), code);
#ifndef Q_OS_WIN
        // And its owner and group, where this process may give them (root may; a user may give a
        // group of its own). Otherwise the new file is the user's, as any file the user writes.
        struct stat old_stat {};
        if (::stat(QFile::encodeName(to).constData(), &old_stat) == 0) {
            const QByteArray name = QFile::encodeName(from);
            if (::chown(name.constData(), old_stat.st_uid, old_stat.st_gid) != 0)
                (void)::chown(name.constData(), uid_t(-1), old_stat.st_gid);
        }
#endif
    }
    code.clear();
    // rename() replaces an existing target atomically (MoveFileEx with replace on Windows).
    std::filesystem::rename(native_path(from), native_path(to), code);
    if (!code) {
        sync_folder_of(to);
        return true;
    }
    if (error) *error = QString::fromLocal8Bit(code.message().c_str());
    return false;
}

bool copy_to_new_file(const QString& from, const QString& to, QString* error) {
    QFile source(from);
    QFile target(to);
    auto fail_with = [&](const QString& why) {
        if (error) *error = why;
        if (target.isOpen()) {
            target.close();
            target.remove();
        }
        return false;
    };
    auto fail = [&](const QFile& file) { return fail_with(file.errorString()); };
    [[maybe_unused]] auto fail_errno = [&] { return fail_with(qt_error_string(errno)); };
    // Unbuffered: the descriptors are used directly below, so QFile must hold nothing of its own.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return fail(source);
    // NewOnly: fails on anything at `to`, a link included, rather than writing through it.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (error) *error = target.errorString();
        return false;
    }
    // No wider access than the file's own while the copy exists (its owner may write it, to
    // change it before it takes the file's place).
    std::error_code code;
    const auto source_status = std::filesystem::status(native_path(from), code);
    if (!code)
        std::filesystem::permissions(native_path(to), source_status.permissions() | std::filesystem::perms::owner_write,
                                     code);
    constexpr qint64 CHUNK = 1 << 20;
    bool copied = false;
#ifdef Q_OS_LINUX
    // In the kernel, without passing the data through this process (and, where the file system can
    // share blocks, without copying them at all). Where it cannot, what it copied is dropped and
    // the loop below copies from the start.
    for (;;) {
        const ssize_t n = ::copy_file_range(source.handle(), nullptr, target.handle(), nullptr, CHUNK, 0);
        if (n > 0) continue;
        if (n == 0) {
            copied = true;
            break;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail_errno();
        if (::lseek(source.handle(), 0, SEEK_SET) != 0 || ::ftruncate(target.handle(), 0) != 0 ||
            ::lseek(target.handle(), 0, SEEK_SET) != 0)
            return fail_errno();
        break;
    }
#endif
    QByteArray buffer;
    while (!copied) {
        buffer = source.read(CHUNK);
        if (buffer.isEmpty()) {
            if (source.error() != QFileDevice::NoError) return fail(source);
            copied = true;
        } else if (target.write(buffer) != buffer.size()) {
            return fail(target);
        }
    }
    if (!target.flush()) return fail(target);
    target.close();
    return true;
}

bool sync_file(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (!sync_open_file(file)) {
        if (error) *error = qt_error_string(errno);
        return false;
    }
    return true;
}

bool make_folders(const QString& folder, QString* error) {
    std::error_code code;
    std::filesystem::create_directories(native_path(folder), code);
    if (!code && QFileInfo(folder).isDir()) return true;
    if (error) *error = code ? QString::fromLocal8Bit(code.message().c_str()) : QStringLiteral("not a folder");
    return false;
}

bool remove_if_exists(const QString& path, QString* error) {
    QFile file(path);
    if (!path_exists(path)) return true;
    if (file.remove()) return true;
    if (error) *error = file.errorString();
    return false;
}

}  // namespace loudwise::loudness
