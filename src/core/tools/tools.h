#pragma once
// The contract with the ffmpeg and ffplay command-line tools: where they are and how they are called.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace loudwise::tools {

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

// The tool path for the tool folder setting. While the setting holds its default or is empty (no folder
// chosen), the tool in the program's own folder (what an installed copy ships), else the one on PATH,
// else the bare executable name.
// Under the Windows rule the result has "\" as its only separator.
QString tool_path(Tool tool, const QString& ffmpeg_path_setting, const ToolEnvironment& env);
QString tool_path(Tool tool, const QString& ffmpeg_path_setting);

// A path argument in a form the tool cannot read as an option or an address: one that begins with
// "-" gets "./", one that begins like "name:" (ffmpeg would take the name for a protocol) gets "file:".
QString path_argument(const QString& path);

// The audio filters of a normalisation.
QString loudnorm_filter(const QString& target_lufs, const QString& target_true_peak);
// The dynamic normaliser on the input brought to the output's 48 kHz and two channels first: it
// levels what the output carries (levelled first, a 5.1 input's downmix would miss the target by
// several LU, and a mono input's copy into two channels by 3).
QString dynamic_filter(const QString& target_lufs, const QString& target_true_peak);
// The filters that work at 192 kHz hold the true peak this far below the ceiling they are given:
// the way back to 48 kHz adds about that much.
inline constexpr double RESAMPLING_PEAK_MARGIN_DB = 0.1;
// The dynamic normaliser alone (on audio already at 48 kHz and two channels), its true peak held
// RESAMPLING_PEAK_MARGIN_DB below `ceiling_dbtp`.
QString dynamic_gain_filter(const QString& target_lufs, double ceiling_dbtp);
// One linear gain, on the input brought to the output's 48 kHz and two channels.
QString linear_gain_filter(double gain_db);
// The gain, then a limiter that holds the true peak at the ceiling: it works at four times 48 kHz,
// where the samples show the peaks between the output's samples.
QString limited_gain_filter(double gain_db, double ceiling_dbtp);

// What a normalisation's run sends to the pipe beside the file it writes, for the meter: nothing,
// the written audio (48 kHz, two channels, as the file gets it before its encoder), or the input as
// the output carries it and the written audio side by side (two programmes of two channels), so
// that one run measures both.
enum class MeteredAudio { None, Output, InputAndOutput };

struct NormalizationCommand {
    // From the input's first audio stream to what is written. With MeteredAudio::InputAndOutput it
    // starts from the input already brought to 48 kHz and two channels.
    QString audio_filter;
    QString picture_stream;  // an attached picture to copy ("0:1"), or empty for none
    QStringList format_extra_options;
    QString codec;
    QString temporary_output_path;
    MeteredAudio metered = MeteredAudio::None;
};

// Argument lists after the tool path. Each takes the input's first audio stream only: a video stream
// is never encoded, and an attached picture only goes along when it is named.
// The analysis: the input's audio decoded as it is (its own rate and channels) into the pipe that
// the meter reads (core/meter/pcm_measurement.h).
QStringList analysis_arguments(const QString& input_path);
// The same for the input as a normalisation's output will carry it (48 kHz, two channels), so a
// gain computed from it holds for the output; with `first_seconds`, of that much of it only.
QStringList output_measurement_arguments(const QString& input_path, std::optional<double> first_seconds = std::nullopt);
// The file written to the temporary path and, as `command.metered` asks, the pipe beside it.
QStringList normalization_arguments(const QString& input_path, const NormalizationCommand& command);
// The one-pass dynamic normalisation, without a picture and without a pipe.
QStringList normalization_arguments(const QString& input_path, const QString& target_lufs,
                                    const QString& target_true_peak, const QStringList& format_extra_options,
                                    const QString& codec, const QString& temporary_output_path);
QStringList probe_arguments();
// The preview: ffplay without a window, ending at the end of the file; from `start_seconds` when given.
QStringList preview_arguments(const QString& input_path, std::optional<double> start_seconds = std::nullopt);

}  // namespace loudwise::tools
