#include "app_fixture.h"

#include "core/settings/ui_state.h"
#include "gui/app_state.h"
#include "gui/main_window.h"
#include "gui/startup.h"
#include "fake_tool_script.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace loudwise::testing {

namespace {
gui::MainWindow* current_window = nullptr;
}

gui::MainWindow& main_window() {
    if (!current_window) qFatal("no application fixture is running");
    return *current_window;
}

gui::MainControls& controls() { return main_window().controls(); }

AppFixture::AppFixture(AppOptions options)
    : dir_(std::make_unique<ScopedWorkingDir>()), desktop_(std::make_unique<FakeDesktop>()) {
    reset_core_state();
    if (options.copy_languages) copy_languages(dir_->path());
    if (!options.options_ini.isEmpty()) dir_->write(QStringLiteral("options.ini"), options.options_ini);
    if (!options.state_file.isEmpty()) dir_->write(settings::UI_STATE_FILE_NAME, options.state_file);
    if (options.prepare_desktop) options.prepare_desktop(*desktop_);
    window_ = gui::start_up();
    current_window = window_.get();
}

QString AppFixture::use_fake_tools() {
    const QString folder = dir_->file(QStringLiteral("tools"));
    if (!install_fake_tools(folder)) qFatal("cannot install the fake tools");
    gui::config().set_ffmpeg_path(folder);
    return folder;
}

AppFixture::~AppFixture() {
    current_window = nullptr;
    gui::shut_down(std::move(window_));
    gui::app().config.reset();
    reset_core_state();
}

}  // namespace loudwise::testing
