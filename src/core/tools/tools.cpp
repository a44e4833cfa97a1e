#include "core/tools/tools.h"

#include "core/meter/pcm_measurement.h"
#include "core/settings/config.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

namespace loudwise::tools {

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

namespace {

// The path is logged and shown as the command line: under the Windows rule with "\" only, whatever
// mix the folder setting, the join and Qt's own paths ("C:/...") made of it.
QString shown_form(QString path, PathRule rule) {
    if (rule == PathRule::Windows) path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

QString find_tool(Tool tool, const QString& setting, const ToolEnvironment& env) {
    const QString name = executable_name(tool, env.rule);
    // An empty folder means no folder as well: the tools an installed copy ships, then the system's.
    if (!setting.isEmpty() && setting != settings::CONFIG_DEFAULT_FFMPEG_PATH)
        return join_tool_path(setting, name, env.rule);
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

}  // namespace

QString tool_path(Tool tool, const QString& setting, const ToolEnvironment& env) {
    return shown_form(find_tool(tool, setting, env), env.rule);
}

QString tool_path(Tool tool, const QString& setting) { return tool_path(tool, setting, native_tool_environment()); }

namespace {

// What ffmpeg takes for a protocol name in front of a path ("http:", "file:", "concat:").
bool is_scheme_char(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

bool reads_as_protocol(const QString& path) {
    qsizetype length = 0;
    while (length < path.size() && is_scheme_char(path.at(length))) ++length;
    if (length == 0 || length >= path.size() || path.at(length) != QLatin1Char(':')) return false;
    // "C:\..." is a drive on Windows, where ffmpeg reads it as a path.
    return !(native_path_rule() == PathRule::Windows && length == 1);
}

}  // namespace

QString path_argument(const QString& path) {
    if (path.startsWith(QLatin1Char('-'))) return QStringLiteral("./") + path;
    // The file protocol takes the rest literally, so a name with a colon is never an address.
    if (reads_as_protocol(path)) return QStringLiteral("file:") + path;
    return path;
}

namespace {

const QString OUTPUT_SAMPLE_RATE = QStringLiteral("48000");
const QString OUTPUT_CHANNELS = QStringLiteral("2");

QString filter_number(double value) { return QString::number(value, 'f', 2); }

// The output's rate and channels, first: the gain is worked out on what the output carries (a mono
// input's peaks fall by 3 dB on the way to two channels), so it must be applied there too.
QString output_layout_filter() {
    return QStringLiteral("aformat=sample_rates=") + OUTPUT_SAMPLE_RATE + QStringLiteral(":channel_layouts=stereo");
}

// The tool never reads its standard input (it is the null device all the same).
QStringList measured_input(const QString& input_path) {
    return {QStringLiteral("-nostdin"), QStringLiteral("-i"), path_argument(input_path)};
}

}  // namespace

QString loudnorm_filter(const QString& target_lufs, const QString& target_true_peak) {
    return QStringLiteral("loudnorm=I=") + target_lufs + QStringLiteral(":TP=") + target_true_peak;
}

QString dynamic_filter(const QString& target_lufs, const QString& target_true_peak) {
    return output_layout_filter() + QLatin1Char(',') + loudnorm_filter(target_lufs, target_true_peak);
}

QString linear_gain_filter(double gain_db) {
    return output_layout_filter() + QStringLiteral(",volume=") + filter_number(gain_db) + QStringLiteral("dB");
}

QString dynamic_gain_filter(const QString& target_lufs, double ceiling_dbtp) {
    return loudnorm_filter(target_lufs, QString::number(ceiling_dbtp - RESAMPLING_PEAK_MARGIN_DB, 'f', 2));
}

QString limited_gain_filter(double gain_db, double ceiling_dbtp) {
    const double limit = qBound(0.0625, std::pow(10.0, (ceiling_dbtp - RESAMPLING_PEAK_MARGIN_DB) / 20.0), 1.0);
    return linear_gain_filter(gain_db) + QStringLiteral(",aresample=192000,alimiter=limit=") +
           QString::number(limit, 'f', 4) + QStringLiteral(":level=false,aresample=") + OUTPUT_SAMPLE_RATE;
}

QStringList analysis_arguments(const QString& input_path) {
    return measured_input(input_path) + meter::pcm_output_arguments(QStringLiteral("0:a:0"));
}

QStringList output_measurement_arguments(const QString& input_path, std::optional<double> first_seconds) {
    QStringList args = measured_input(input_path) + QStringList{QStringLiteral("-af"), output_layout_filter()};
    if (first_seconds) args << QStringLiteral("-t") << QString::number(*first_seconds, 'f', 3);
    return args + meter::pcm_output_arguments(QStringLiteral("0:a:0"));
}

namespace {

// What the pipe and the file's encoder both get: 32-bit floats at the output's rate and channels.
QString metered_format() {
    return QStringLiteral("aformat=sample_fmts=flt:sample_rates=") + OUTPUT_SAMPLE_RATE +
           QStringLiteral(":channel_layouts=stereo");
}

// The graph of a run with a pipe: the file's audio is [written], the pipe's [metered].
QString metered_graph(const NormalizationCommand& command) {
    if (command.metered == MeteredAudio::InputAndOutput)
        return QStringLiteral("[0:a:0]") + metered_format() + QStringLiteral(",asplit=2[input][work];[work]") +
               command.audio_filter + QLatin1Char(',') + metered_format() +
               QStringLiteral(",asplit=2[written][output];[input][output]amerge=inputs=2[metered]");
    return QStringLiteral("[0:a:0]") + command.audio_filter + QLatin1Char(',') + metered_format() +
           QStringLiteral(",asplit=2[written][metered]");
}

}  // namespace

QStringList normalization_arguments(const QString& input_path, const NormalizationCommand& command) {
    const bool piped = command.metered != MeteredAudio::None;
    QStringList args = {QStringLiteral("-i"), path_argument(input_path)};
    if (piped)
        args << QStringLiteral("-filter_complex") << metered_graph(command) << QStringLiteral("-map")
             << QStringLiteral("[written]");
    else
        args << QStringLiteral("-map") << QStringLiteral("0:a:0");
    if (!command.picture_stream.isEmpty())
        args << QStringLiteral("-map") << command.picture_stream << QStringLiteral("-c:v") << QStringLiteral("copy")
             << QStringLiteral("-disposition:v:0") << QStringLiteral("attached_pic");
    if (!piped) args << QStringLiteral("-af") << command.audio_filter;
    args << QStringLiteral("-ar") << OUTPUT_SAMPLE_RATE << QStringLiteral("-ac") << OUTPUT_CHANNELS;
    args << command.format_extra_options << QStringLiteral("-c:a") << command.codec
         << path_argument(command.temporary_output_path);
    if (piped) args << meter::pcm_output_arguments(QStringLiteral("[metered]"));
    return args;
}

QStringList normalization_arguments(const QString& input_path, const QString& target_lufs,
                                    const QString& target_true_peak, const QStringList& format_extra_options,
                                    const QString& codec, const QString& temporary_output_path) {
    return normalization_arguments(input_path, NormalizationCommand{dynamic_filter(target_lufs, target_true_peak), {},
                                                                    format_extra_options, codec,
                                                                    temporary_output_path});
}

QStringList probe_arguments() { return {QStringLiteral("-version")}; }

QStringList preview_arguments(const QString& input_path, std::optional<double> start_seconds) {
    QStringList args{QStringLiteral("-nodisp"), QStringLiteral("-autoexit")};
    // A tenth of a second, with a point whatever the locale; nothing before the start.
    if (start_seconds && *start_seconds > 0)
        args << QStringLiteral("-ss") << QString::number(*start_seconds, 'f', 1);
    args << path_argument(input_path);
    return args;
}

}  // namespace loudwise::tools
