#pragma once
// The contract with the ffmpeg and ffplay command-line tools: where they are and how they are called.

#include <QString>
#include <QStringList>

#include <functional>

namespace loudwise::loudness {

enum class PathRule { Windows, Posix };
enum class Tool { Ffmpeg, Ffplay };

// The rule of the platform this program was built for.
PathRule native_path_rule();

QString executable_name(Tool tool, PathRule rule);  // ffmpeg.exe / ffmpeg, ffplay.exe / ffplay

// Folder and name joined: Windows puts "\" between unless the folder is empty, a bare drive ("C:")
// or already ends in "\" or "/"; elsewhere "/" unless the folder is empty or ends in "/".
QString join_tool_path(const QString& folder, const QString& name, PathRule rule);

// What tool_path needs to know about the machine; tests replace it.
struct ToolEnvironment {
    PathRule rule = native_path_rule();
    QString application_dir;                              // the folder of the program file
    std::function<QString(const QString&)> find_on_path;  // full path of a program on PATH, or empty
    std::function<bool(const QString&)> is_file;
};
ToolEnvironment native_tool_environment();

// The tool path for the tool folder setting. While the setting holds its default ("no folder chosen"),
// the tool in the program's own folder, else the one on PATH, else the bare executable name.
QString tool_path(Tool tool, const QString& ffmpeg_path_setting, const ToolEnvironment& env);
QString tool_path(Tool tool, const QString& ffmpeg_path_setting);

// A path argument in a form the tool cannot read as an option: one that begins with "-" gets "./".
QString path_argument(const QString& path);

// Argument lists after the tool path.
QStringList analysis_arguments(const QString& input_path);
QStringList normalization_arguments(const QString& input_path, const QString& target_lufs,
                                    const QString& target_true_peak, const QStringList& format_extra_options,
                                    const QString& codec, const QString& temporary_output_path);
QStringList probe_arguments();
QStringList preview_arguments(const QString& input_path);

}  // namespace loudwise::loudness
