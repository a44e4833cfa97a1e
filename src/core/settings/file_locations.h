#pragma once
// Where the program's own files live, decided once at start-up by both programs.
// - Portable: the working directory holds lang/. Everything stays there under its bare name
//   (lang/, options.ini, state.json, the logs): a copy run from its own folder, the source tree, the tests.
//   Not so a copy the Windows installer made, started in its own folder (from Explorer, say): its
//   folder may be read-only, and the uninstaller removes it; the uninstaller beside the program tells.
// - Otherwise the languages come from the first folder that exists of: beside the program file, the
//   install's data folder (<prefix>/share/loudwise/lang); the settings, the window's state and the logs
//   go to the user's folders ($XDG_CONFIG_HOME/loudwise and $XDG_STATE_HOME/loudwise, or
//   %APPDATA%\Loudwise). Those folders are made when a file is first written, never at start-up.

#include <QString>
#include <QStringList>

#include <functional>

namespace loudwise::settings {

// The folder name under the user's folders.
inline const QString USER_FOLDER_NAME_POSIX = QStringLiteral("loudwise");
inline const QString USER_FOLDER_NAME_WINDOWS = QStringLiteral("Loudwise");
// What the Windows installer puts beside the program, and a portable copy never has.
inline const QString INSTALLED_COPY_MARKER = QStringLiteral("uninstall.exe");

struct FileLocations {
    bool portable = true;
    QString language_folder = QStringLiteral("lang");  // where <code>.json are read
    QString settings_folder;  // options.ini and state.json; empty: the working directory
    QString log_folder;       // analysis.log and normalization.log; empty: the working directory
    // The folders looked at for the languages, in order (for a message when none holds them).
    QStringList language_candidates;

    QString settings_file() const;  // options.ini in settings_folder
};

// `name` in `folder`; the bare name when the folder is empty (the working directory).
QString file_in_folder(const QString& folder, const QString& name);

// What the decision needs to know about the machine; tests replace it.
struct LocationEnvironment {
    bool windows = false;
    QString working_dir;      // absolute
    QString application_dir;  // the folder of the program file; empty when not known
    // The install's data folder relative to the program's folder (Linux: "../share/loudwise").
    QString data_dir_from_program;
    QString home;
    std::function<QString(const char* name)> variable;   // an environment variable, empty when unset
    std::function<bool(const QString& path)> is_dir;     // relative paths are in the working directory
    std::function<bool(const QString& path)> is_file;
};
LocationEnvironment native_location_environment();

FileLocations file_locations(const LocationEnvironment& env);
FileLocations native_file_locations();

}  // namespace loudwise::settings
