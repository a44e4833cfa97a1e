#include "work_dir.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace loudwise::testing {

QString source_dir() {
    const QString dir = qEnvironmentVariable("LOUDWISE_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(LOUDWISE_DEFAULT_SOURCE_DIR) : dir;
}

QString fake_tool_path() {
    const QString path = qEnvironmentVariable("LOUDWISE_FAKE_TOOL");
    return path.isEmpty() ? QStringLiteral(LOUDWISE_DEFAULT_FAKE_TOOL) : path;
}

ScopedWorkingDir::ScopedWorkingDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
ScopedWorkingDir::~ScopedWorkingDir() { QDir::setCurrent(previous_); }

void ScopedWorkingDir::write(const QString& name, const QByteArray& bytes) const {
    QFile file(this->file(name));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(name));
    file.write(bytes);
}

QByteArray ScopedWorkingDir::read(const QString& name) const {
    QFile file(this->file(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QString ScopedWorkingDir::read_text(const QString& name) const {
    QFile file(this->file(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll());
}

namespace {
constexpr const char* USER_FOLDER_VARIABLES[3] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "APPDATA"};
}

ScopedUserFolders::ScopedUserFolders() {
    const QString values[3] = {config_home(), state_home(), app_data()};
    for (int i = 0; i < 3; ++i) {
        was_set_[i] = qEnvironmentVariableIsSet(USER_FOLDER_VARIABLES[i]);
        previous_[i] = qgetenv(USER_FOLDER_VARIABLES[i]);
        qputenv(USER_FOLDER_VARIABLES[i], QDir::toNativeSeparators(values[i]).toLocal8Bit());
    }
}

ScopedUserFolders::~ScopedUserFolders() {
    for (int i = 0; i < 3; ++i) {
        if (was_set_[i]) qputenv(USER_FOLDER_VARIABLES[i], previous_[i]);
        else qunsetenv(USER_FOLDER_VARIABLES[i]);
    }
}

QString ScopedUserFolders::settings_folder() const {
#ifdef Q_OS_WIN
    return app_data() + QStringLiteral("/Loudwise");
#else
    return config_home() + QStringLiteral("/loudwise");
#endif
}

QString ScopedUserFolders::log_folder() const {
#ifdef Q_OS_WIN
    return app_data() + QStringLiteral("/Loudwise");
#else
    return state_home() + QStringLiteral("/loudwise");
#endif
}

void copy_languages(const QString& dir) {
    QDir().mkpath(dir + QStringLiteral("/lang"));
    for (const QString& code : i18n::LANGUAGE_CODES_LIST) {
        const QString name = QStringLiteral("/lang/") + code + QStringLiteral(".json");
        QFile::copy(source_dir() + name, dir + name);
    }
}

void reset_core_state() {
    i18n::current_language() = i18n::DEFAULT_LANGUAGE_CODE;
    i18n::set_catalogue({});
    i18n::set_load_observer({});
    i18n::set_language_folder(i18n::LANG_FOLDER_NAME);
    loudness::rebuild_preset_tables(QStringLiteral("none"));  // the English tables
    auto& p = loudness::presets();
    p.lufs_names.clear();
    for (const auto& e : p.lufs) p.lufs_names << e.first;
    p.true_peak_names.clear();
    for (const auto& e : p.true_peak) p.true_peak_names << e.first;
}

}  // namespace loudwise::testing
