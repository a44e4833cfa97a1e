#include "app_fixture.h"

#include "gui/app_state.h"
#include "gui/startup.h"
#include "fake_tool_script.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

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

void reset_core_state() {
    i18n::current_language() = i18n::DEFAULT_LANGUAGE_CODE;
    i18n::set_catalogue({});
    i18n::set_load_observer({});
    loudness::rebuild_preset_tables(QStringLiteral("none"));  // the English tables
    auto& p = loudness::presets();
    p.lufs_names.clear();
    for (const auto& e : p.lufs) p.lufs_names << e.first;
    p.true_peak_names.clear();
    for (const auto& e : p.true_peak) p.true_peak_names << e.first;
}

AppFixture::AppFixture(AppOptions options)
    : dir_(std::make_unique<ScopedWorkingDir>()), desktop_(std::make_unique<FakeDesktop>()) {
    reset_core_state();
    if (options.copy_languages) {
        QDir().mkpath(dir_->file(QStringLiteral("lang")));
        for (const QString& code : i18n::LANGUAGE_CODES_LIST) {
            const QString name = code + QStringLiteral(".json");
            QFile::copy(source_dir() + QStringLiteral("/lang/") + name, dir_->file(QStringLiteral("lang/") + name));
        }
    }
    if (!options.options_ini.isEmpty()) dir_->write(QStringLiteral("options.ini"), options.options_ini);
    app::start_up();
}

QString AppFixture::use_fake_tools() {
    const QString folder = dir_->file(QStringLiteral("tools"));
    if (!install_fake_tools(folder)) qFatal("cannot install the fake tools");
    app::config().set_ffmpeg_path(folder);
    return folder;
}

AppFixture::~AppFixture() {
    app::shut_down();
    app::app().config.reset();
    reset_core_state();
}

}  // namespace loudwise::testing
