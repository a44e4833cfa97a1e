#include "fake_tool_script.h"

#include "work_dir.h"
#include "core/tools/tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cstdlib>

namespace loudwise::testing {

namespace {

QByteArray script_variable(const QString& tool) {
    if (tool.isEmpty()) return QByteArrayLiteral("FAKE_TOOL_SCRIPT");
    // The fake tool looks for its own file name without extension, in upper case.
    return QByteArrayLiteral("FAKE_TOOL_SCRIPT_") + QFileInfo(tool).completeBaseName().toUpper().toUtf8();
}

// Unicode-safe on Windows too, where the fake tool reads its environment as wide text.
void set_variable(const QByteArray& name, const QString& value) {
#ifdef Q_OS_WIN
    _wputenv_s(reinterpret_cast<const wchar_t*>(QString::fromLatin1(name).utf16()),
               reinterpret_cast<const wchar_t*>(value.utf16()));
#else
    qputenv(name.constData(), value.toUtf8());
#endif
}

}  // namespace

QString install_fake_tool(const QString& folder, const QString& name) {
    if (!QDir().mkpath(folder)) {
        qWarning("install_fake_tool: cannot create %s", qPrintable(folder));
        return {};
    }
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    if (!QFile::copy(fake_tool_path(), target)) {
        qWarning("install_fake_tool: cannot copy %s to %s", qPrintable(fake_tool_path()), qPrintable(target));
        return {};
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                      QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::ExeOther);
    return target;
}

bool install_fake_tools(const QString& folder) {
    const auto rule = tools::native_path_rule();
    return !install_fake_tool(folder, tools::executable_name(tools::Tool::Ffmpeg, rule)).isEmpty() &&
           !install_fake_tool(folder, tools::executable_name(tools::Tool::Ffplay, rule)).isEmpty();
}

void set_fake_tool_script(const QString& script, const QString& tool) {
    set_variable(script_variable(tool), script);
}

void set_fake_tool_script(const QStringList& commands, const QString& tool) {
    set_fake_tool_script(commands.join(QLatin1Char('\n')), tool);
}

void set_fake_tool_script_file(const QString& path) {
    set_variable(QByteArrayLiteral("FAKE_TOOL_SCRIPT_FILE"), QDir::toNativeSeparators(path));
}

void clear_fake_tool_scripts() {
    for (const char* name : {"FAKE_TOOL_SCRIPT", "FAKE_TOOL_SCRIPT_FILE", "FAKE_TOOL_SCRIPT_FFMPEG",
                             "FAKE_TOOL_SCRIPT_FFPLAY"})
        qunsetenv(name);
}

ScopedFakeToolScript::ScopedFakeToolScript(const QString& script, const QString& tool)
    : variable_(script_variable(tool)) {
    if (qEnvironmentVariableIsSet(variable_.constData())) previous_ = qEnvironmentVariable(variable_.constData());
    set_fake_tool_script(script, tool);
}

ScopedFakeToolScript::~ScopedFakeToolScript() {
    if (previous_)
        set_variable(variable_, *previous_);
    else
        qunsetenv(variable_.constData());
}

}  // namespace loudwise::testing
