#pragma once
// What every test may need without a window: the repository and fake-tool paths, a temporary
// working directory, and a reset of the catalogue and preset tables.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace loudwise::testing {

// The repository's root folder (where lang/ is), from the test environment.
QString source_dir();
// The compiled stand-in for ffmpeg/ffplay.
QString fake_tool_path();

// Changes into a new temporary directory for the fixture's life, then back.
class ScopedWorkingDir {
public:
    ScopedWorkingDir();
    ~ScopedWorkingDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    // A text file as the program wrote it in text mode, with "\n" line ends (Windows writes "\r\n").
    QString read_text(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Points the user's folders ($XDG_CONFIG_HOME, $XDG_STATE_HOME, %APPDATA%) into a new temporary
// directory for the fixture's life, so that a program not started the portable way writes nothing
// of the real user's.
class ScopedUserFolders {
public:
    ScopedUserFolders();
    ~ScopedUserFolders();
    QString path() const { return dir_.path(); }
    QString config_home() const { return dir_.filePath(QStringLiteral("config")); }
    QString state_home() const { return dir_.filePath(QStringLiteral("state")); }
    QString app_data() const { return dir_.filePath(QStringLiteral("appdata")); }
    // Where the settings and the logs of a copy that is not portable go on this platform.
    QString settings_folder() const;
    QString log_folder() const;

private:
    QTemporaryDir dir_;
    QByteArray previous_[3];
    bool was_set_[3] = {};
};

// Copies the repository's lang/*.json into `dir`/lang.
void copy_languages(const QString& dir);

// Resets the application-wide state that start-up fills (language, catalogue, preset tables).
void reset_core_state();

}  // namespace loudwise::testing
