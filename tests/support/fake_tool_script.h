#pragma once
// Putting the fake tool (tests/tools/fake_tool.cpp) in the place of ffmpeg/ffplay and telling it
// what to do. The script is read from the environment when the fake tool starts, so set it before
// the child is started; the commands are listed at the top of fake_tool.cpp.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace loudwise::testing {

// The fake tool's exit code for a script it cannot run (unknown command, unwritable file).
inline constexpr int FAKE_TOOL_SCRIPT_ERROR_EXIT = 97;

// Copies the fake tool into `folder` (created if missing) as `name`, executable. Returns the new
// file's path, or an empty string after a warning. The name is taken as given: pass
// tools::executable_name(...) for the platform's name.
QString install_fake_tool(const QString& folder, const QString& name);
// Both tools under the platform's names (ffmpeg/ffplay, or with ".exe"); returns false on failure.
bool install_fake_tools(const QString& folder);

// The script for every fake tool started from now on; commands separated by newlines or ";".
// With `tool` ("ffmpeg", "ffplay") only a copy of that name runs it, and it wins over the common one.
void set_fake_tool_script(const QString& script, const QString& tool = {});
void set_fake_tool_script(const QStringList& commands, const QString& tool = {});
// A script file, one command a line, so that a TEXT may hold ";". Used when no script is set.
void set_fake_tool_script_file(const QString& path);
// Removes every script setting: the fake tool then exits 0 without output.
void clear_fake_tool_scripts();

// Sets a script for its lifetime and puts the previous setting back afterwards.
class ScopedFakeToolScript {
public:
    explicit ScopedFakeToolScript(const QString& script, const QString& tool = {});
    ~ScopedFakeToolScript();
    ScopedFakeToolScript(const ScopedFakeToolScript&) = delete;
    ScopedFakeToolScript& operator=(const ScopedFakeToolScript&) = delete;

private:
    QByteArray variable_;
    std::optional<QString> previous_;
};

}  // namespace loudwise::testing
