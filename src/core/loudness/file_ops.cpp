#include "core/loudness/file_ops.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace loudwise::loudness {

namespace {

std::filesystem::path native_path(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace

bool path_exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

bool replace_file(const QString& from, const QString& to, QString* error) {
    std::error_code code;
    // The new file takes the permissions of the one it replaces (a read-only output stays read-only).
    const auto old_status = std::filesystem::status(native_path(to), code);
    if (!code && std::filesystem::exists(old_status))
        std::filesystem::permissions(native_path(from), old_status.permissions(), code);
    code.clear();
    // rename() replaces an existing target atomically (MoveFileEx with replace on Windows).
    std::filesystem::rename(native_path(from), native_path(to), code);
    if (!code) return true;
    if (error) *error = QString::fromLocal8Bit(code.message().c_str());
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
