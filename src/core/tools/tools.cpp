#include "core/tools/tools.h"

#include "core/settings/config.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace loudwise::loudness {

PathRule native_path_rule() {
#ifdef Q_OS_WIN
    return PathRule::Windows;
#else
    return PathRule::Posix;
#endif
}

QString executable_name(Tool tool, PathRule rule) {
    const QString base = tool == Tool::Ffmpeg ? QStringLiteral("ffmpeg") : QStringLiteral("ffplay");
    return rule == PathRule::Windows ? base + QStringLiteral(".exe") : base;
}

QString join_tool_path(const QString& folder, const QString& name, PathRule rule) {
    if (folder.isEmpty()) return name;
    if (rule == PathRule::Windows) {
        const bool bare_drive = folder.size() == 2 && folder.at(0).isLetter() && folder.at(1) == QLatin1Char(':');
        if (bare_drive || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
            return folder + name;
        return folder + QLatin1Char('\\') + name;
    }
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

ToolEnvironment native_tool_environment() {
    ToolEnvironment env;
    env.application_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    env.find_on_path = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    env.is_file = [](const QString& path) { return QFileInfo(path).isFile(); };
    return env;
}

QString tool_path(Tool tool, const QString& setting, const ToolEnvironment& env) {
    const QString name = executable_name(tool, env.rule);
    if (setting != settings::CONFIG_DEFAULT_FFMPEG_PATH) return join_tool_path(setting, name, env.rule);
    if (!env.application_dir.isEmpty()) {
        const QString beside = join_tool_path(env.application_dir, name, env.rule);
        if (env.is_file && env.is_file(beside)) return beside;
    }
    if (env.find_on_path) {
        const QString found = env.find_on_path(name);
        if (!found.isEmpty()) return found;
    }
    return name;
}

QString tool_path(Tool tool, const QString& setting) { return tool_path(tool, setting, native_tool_environment()); }

QString path_argument(const QString& path) {
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

QStringList analysis_arguments(const QString& input_path) {
    return {QStringLiteral("-i"), path_argument(input_path), QStringLiteral("-af"),
            QStringLiteral("loudnorm=print_format=json"), QStringLiteral("-f"), QStringLiteral("null"),
            QStringLiteral("-")};
}

QStringList normalization_arguments(const QString& input_path, const QString& target_lufs,
                                    const QString& target_true_peak, const QStringList& format_extra_options,
                                    const QString& codec, const QString& temporary_output_path) {
    QStringList args = {QStringLiteral("-i"), path_argument(input_path), QStringLiteral("-af"),
                        QStringLiteral("loudnorm=I=") + target_lufs + QStringLiteral(":TP=") + target_true_peak,
                        QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("2")};
    args << format_extra_options << QStringLiteral("-c:a") << codec << path_argument(temporary_output_path);
    return args;
}

QStringList probe_arguments() { return {QStringLiteral("-version")}; }

QStringList preview_arguments(const QString& input_path) {
    return {QStringLiteral("-nodisp"), QStringLiteral("-autoexit"), path_argument(input_path)};
}

}  // namespace loudwise::loudness
