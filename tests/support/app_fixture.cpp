#include "app_fixture.h"

#include "core/settings/ui_state.h"
#include "gui/app_state.h"
#include "gui/startup.h"
#include "fake_tool_script.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace loudwise::testing {

AppFixture::AppFixture(AppOptions options)
    : dir_(std::make_unique<ScopedWorkingDir>()), desktop_(std::make_unique<FakeDesktop>()) {
    reset_core_state();
    if (options.copy_languages) copy_languages(dir_->path());
    if (!options.options_ini.isEmpty()) dir_->write(QStringLiteral("options.ini"), options.options_ini);
    if (!options.state_file.isEmpty()) dir_->write(settings::UI_STATE_FILE_NAME, options.state_file);
    if (options.prepare_desktop) options.prepare_desktop(*desktop_);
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
