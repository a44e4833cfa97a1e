#pragma once
// Runs the application's start-up inside a test: a fresh temporary working directory holding a copy
// of lang/ (unless told otherwise), the desktop double installed, and a clean shutdown afterwards.
// The main window it starts is reached through the fixture, or through main_window() and
// controls() while the fixture lives.

#include "fake_desktop.h"
#include "gui/main_window.h"
#include "work_dir.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace loudwise::testing {

struct AppOptions {
    bool copy_languages = true;
    QByteArray options_ini;  // written as options.ini when not empty
    QByteArray state_file;   // written as the window's state file (state.json) when not empty
    // Runs before start-up, to give the double a screen of its own.
    std::function<void(FakeDesktop&)> prepare_desktop;
};

class AppFixture {
public:
    explicit AppFixture(AppOptions options = {});
    ~AppFixture();
    gui::MainWindow& window() { return *window_; }
    ScopedWorkingDir& dir() { return *dir_; }
    FakeDesktop& desktop() { return *desktop_; }
    const ScopedUserFolders& user_folders() const { return user_folders_; }
    // Puts the fake ffmpeg and ffplay into <working dir>/tools and makes that the tool folder.
    QString use_fake_tools();

private:
    ScopedUserFolders user_folders_;  // without lang/ the settings go to the user's folders: these
    std::unique_ptr<ScopedWorkingDir> dir_;
    std::unique_ptr<FakeDesktop> desktop_;
    std::unique_ptr<gui::MainWindow> window_;
};

// The main window of the fixture that lives now (one at a time), and its controls.
gui::MainWindow& main_window();
gui::MainControls& controls();


}  // namespace loudwise::testing
