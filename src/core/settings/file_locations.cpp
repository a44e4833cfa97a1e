#include "core/settings/file_locations.h"

#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/settings/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace loudwise::settings {

QString file_in_folder(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return QDir(folder).filePath(name);
}

QString FileLocations::settings_file() const { return file_in_folder(settings_folder, CONFIG_FILE_NAME); }

LocationEnvironment native_location_environment() {
    LocationEnvironment env;
#ifdef Q_OS_WIN
    env.windows = true;
#endif
    env.working_dir = QDir::currentPath();
    env.application_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    env.data_dir_from_program = build::DATA_DIR_FROM_PROGRAM;
    env.home = QDir::homePath();
    env.variable = [](const char* name) { return qEnvironmentVariable(name); };
    env.is_dir = [](const QString& path) { return QFileInfo(path).isDir(); };
    env.is_file = [](const QString& path) { return QFileInfo(path).isFile(); };
    return env;
}

namespace {

// An XDG base folder from its variable, which counts only when it is an absolute path; else the default.
QString base_folder(const LocationEnvironment& env, const char* variable, const QString& default_below_home) {
    const QString value = env.variable ? env.variable(variable) : QString();
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(env.home + QLatin1Char('/') + default_below_home);
}

// Started in the folder of a copy the installer made.
bool installed_copy_at_home(const LocationEnvironment& env) {
    if (env.application_dir.isEmpty() || !env.is_file ||
        !env.is_file(QDir::cleanPath(env.application_dir + QLatin1Char('/') + INSTALLED_COPY_MARKER)))
        return false;
    const Qt::CaseSensitivity cs = env.windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QDir::cleanPath(env.working_dir).compare(QDir::cleanPath(env.application_dir), cs) == 0;
}

}  // namespace

FileLocations file_locations(const LocationEnvironment& env) {
    FileLocations where;
    const QString here = i18n::LANG_FOLDER_NAME;
    where.language_candidates << here;
    // Portable: everything in the working directory.
    if (env.is_dir && env.is_dir(here) && !installed_copy_at_home(env)) return where;

    where.portable = false;
    if (!env.application_dir.isEmpty()) {
        where.language_candidates << QDir::cleanPath(env.application_dir + QLatin1Char('/') + i18n::LANG_FOLDER_NAME);
        // On Windows the install folder is the program's folder: nothing more to look at.
        if (!env.windows && !env.data_dir_from_program.isEmpty())
            where.language_candidates << QDir::cleanPath(env.application_dir + QLatin1Char('/') +
                                                         env.data_dir_from_program + QLatin1Char('/') +
                                                         i18n::LANG_FOLDER_NAME);
    }
    // None there: the working directory's, as before, so a message can name it.
    for (qsizetype i = 1; i < where.language_candidates.size(); ++i) {
        if (env.is_dir && env.is_dir(where.language_candidates.at(i))) {
            where.language_folder = where.language_candidates.at(i);
            break;
        }
    }

    if (env.windows) {
        const QString app_data = base_folder(env, "APPDATA", QStringLiteral("AppData/Roaming"));
        where.settings_folder = app_data + QLatin1Char('/') + USER_FOLDER_NAME_WINDOWS;
        where.log_folder = where.settings_folder;
    } else {
        where.settings_folder =
            base_folder(env, "XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + USER_FOLDER_NAME_POSIX;
        where.log_folder = base_folder(env, "XDG_STATE_HOME", QStringLiteral(".local/state")) + QLatin1Char('/') +
                           USER_FOLDER_NAME_POSIX;
    }
    return where;
}

FileLocations native_file_locations() { return file_locations(native_location_environment()); }

}  // namespace loudwise::settings
