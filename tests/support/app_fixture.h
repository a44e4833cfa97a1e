#pragma once
// Runs the application's start-up inside a test: a fresh temporary working directory holding a copy
// of lang/ (unless told otherwise), the desktop double installed, and a clean shutdown afterwards.

#include "fake_desktop.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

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

private:
    QTemporaryDir dir_;
    QString previous_;
};

struct AppOptions {
    bool copy_languages = true;
    QByteArray options_ini;  // written as options.ini when not empty
};

class AppFixture {
public:
    explicit AppFixture(AppOptions options = {});
    ~AppFixture();
    ScopedWorkingDir& dir() { return *dir_; }
    FakeDesktop& desktop() { return *desktop_; }
    // Puts the fake ffmpeg and ffplay into <working dir>/tools and makes that the tool folder.
    QString use_fake_tools();

private:
    std::unique_ptr<ScopedWorkingDir> dir_;
    std::unique_ptr<FakeDesktop> desktop_;
};

// Resets the application-wide state that start-up fills (language, catalogue, preset tables).
void reset_core_state();

}  // namespace loudwise::testing
