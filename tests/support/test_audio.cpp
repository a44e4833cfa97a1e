#include "test_audio.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace loudwise::testing {

namespace {

// ffmpeg's sine source always has amplitude 1/8.
constexpr double SINE_SOURCE_PEAK_DBFS = -18.0618;
// anoisesrc is run at this amplitude (0.1) and scaled with volume= from there.
constexpr double NOISE_SOURCE_AMPLITUDE_DB = -20.0;

struct RunResult {
    QString diagnostics;  // standard error
    QString error;        // empty on success
};

QString number(double value) { return QString::number(value, 'f', 4); }

RunResult run_ffmpeg(const QStringList& arguments, int timeout_ms) {
    RunResult result;
    const QString program = real_ffmpeg_path();
    if (program.isEmpty()) {
        result.error = QStringLiteral("ffmpeg was not found on PATH");
        return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        result.error = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return result;
    }
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        result.error = QStringLiteral("ffmpeg did not finish within %1 s: %2")
                           .arg(timeout_ms / 1000)
                           .arg(arguments.join(QLatin1Char(' ')));
        return result;
    }
    result.diagnostics = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QStringLiteral("ffmpeg %1 failed with exit code %2: %3")
                           .arg(arguments.join(QLatin1Char(' ')))
                           .arg(process.exitCode())
                           .arg(result.diagnostics.trimmed());
    }
    return result;
}

QStringList codec_for(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    QString codec;
    if (ext == QLatin1String("wav")) codec = QStringLiteral("pcm_s16le");
    else if (ext == QLatin1String("flac")) codec = QStringLiteral("flac");
    else if (ext == QLatin1String("mp3")) codec = QStringLiteral("libmp3lame");
    else if (ext == QLatin1String("m4a") || ext == QLatin1String("aac")) codec = QStringLiteral("aac");
    else if (ext == QLatin1String("ogg")) codec = QStringLiteral("libvorbis");
    else if (ext == QLatin1String("opus")) codec = QStringLiteral("libopus");
    if (codec.isEmpty()) return {};
    return {QStringLiteral("-c:a"), codec};
}

// The mono source copied into every channel.
QString spread_to_channels(int channels) {
    if (channels == 1) return {};
    QString pan = channels == 2 ? QStringLiteral(",pan=stereo") : QStringLiteral(",pan=%1c").arg(channels);
    for (int c = 0; c < channels; ++c) pan += QStringLiteral("|c%1=c0").arg(c);
    return pan;
}

TestAudio failed(const QString& error) { return {QString(), error}; }

bool parse_level(const QString& text, double* value) {
    if (text == QLatin1String("-inf")) {
        *value = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

}  // namespace

QString real_ffmpeg_path() {
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return path;
}

QString real_ffplay_path() {
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("ffplay"));
    return path;
}

QString missing_real_tool(const QString& tool) {
    const QString path = tool == QLatin1String("ffplay") ? real_ffplay_path() : real_ffmpeg_path();
    return path.isEmpty() ? QStringLiteral("needs the real %1 on PATH").arg(tool) : QString();
}

TestAudio render_lavfi(const QString& dir, const QString& name, const QString& graph,
                       const QStringList& codec_options) {
    if (!QFileInfo(dir).isDir()) return failed(QStringLiteral("no such folder: ") + dir);
    // Absolute, so that no name can look like an option or a protocol ("a:b.wav") to ffmpeg.
    const QString path = QFileInfo(QDir(dir).filePath(name)).absoluteFilePath();
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"),    QStringLiteral("-y"),           QStringLiteral("-f"),
                             QStringLiteral("lavfi"),    QStringLiteral("-i"),           graph};
    arguments << (codec_options.isEmpty() ? codec_for(path) : codec_options) << path;
    const RunResult run = run_ffmpeg(arguments, 120 * 1000);
    if (!run.error.isEmpty()) return failed(run.error);
    if (!QFileInfo(path).isFile()) return failed(QStringLiteral("ffmpeg reported success but wrote no ") + path);
    return {path, QString()};
}

TestAudio make_sine(const QString& dir, const QString& name, double seconds, double frequency_hz, double peak_dbfs,
                    int channels, int sample_rate) {
    if (channels < 1) return failed(QStringLiteral("make_sine: no channels"));
    const QString graph = QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3%4,volume=%5dB")
                              .arg(number(frequency_hz))
                              .arg(sample_rate)
                              .arg(number(seconds), spread_to_channels(channels),
                                   number(peak_dbfs - SINE_SOURCE_PEAK_DBFS));
    return render_lavfi(dir, name, graph);
}

TestAudio make_noise(const QString& dir, const QString& name, double seconds, double amplitude_db,
                     const QString& color, int channels, int sample_rate) {
    if (channels < 1) return failed(QStringLiteral("make_noise: no channels"));
    const QString graph =
        QStringLiteral("anoisesrc=color=%1:amplitude=0.1:seed=1:sample_rate=%2:duration=%3%4,volume=%5dB")
            .arg(color)
            .arg(sample_rate)
            .arg(number(seconds), spread_to_channels(channels), number(amplitude_db - NOISE_SOURCE_AMPLITUDE_DB));
    return render_lavfi(dir, name, graph);
}

TestAudio make_tone_at_lufs(const QString& dir, const QString& name, double lufs, double seconds, int channels) {
    if (channels != 1 && channels != 2) return failed(QStringLiteral("make_tone_at_lufs: 1 or 2 channels only"));
    // See the table in the header: a stereo 1 kHz sine measures its peak level, a mono one 3 dB less.
    double peak = channels == 1 ? lufs + 10.0 * std::log10(2.0) : lufs;
    TestAudio file;
    double measured = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (peak > -0.1)
            return failed(QStringLiteral("make_tone_at_lufs: %1 LUFS needs a sine above full scale").arg(lufs));
        file = make_sine(dir, name, seconds, 1000.0, peak, channels);
        if (!file) return file;
        const LoudnessMeasurement m = measure_loudness(file.path);
        if (!m) return failed(m.error);
        measured = m.integrated_lufs;
        if (std::abs(measured - lufs) <= 0.02) return file;
        peak -= measured - lufs;  // loudness follows the gain one to one
    }
    if (std::abs(measured - lufs) <= 0.05) return file;
    return failed(QStringLiteral("make_tone_at_lufs: asked for %1 LUFS, %2 measures %3 LUFS")
                      .arg(number(lufs), name, number(measured)));
}

LoudnessMeasurement measure_loudness(const QString& path) {
    LoudnessMeasurement result;
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("no such file: ") + path;
        return result;
    }
    const QStringList arguments = {
        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
        QStringLiteral("-i"), QFileInfo(path).absoluteFilePath(), QStringLiteral("-af"),
        QStringLiteral("ebur128=peak=true:metadata=1,ametadata=mode=print:key=lavfi.r128.I,"
                       "ametadata=mode=print:key=lavfi.r128.true_peak"),
        QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
    const RunResult run = run_ffmpeg(arguments, 600 * 1000);
    if (!run.error.isEmpty()) {
        result.error = run.error;
        return result;
    }
    const QString& log = run.diagnostics;
    const qsizetype summary_at = log.lastIndexOf(QLatin1String("Summary:"));
    if (summary_at < 0) {
        result.error = QStringLiteral("no ebur128 summary for %1:\n%2").arg(path, log.right(2000));
        return result;
    }
    const QString summary = log.mid(summary_at);
    const auto field = [&](const QString& label, const QString& unit, double* value) {
        const QRegularExpression re(QStringLiteral("^\\s*%1:\\s+(\\S+) %2\\s*$").arg(label, unit),
                                    QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = re.match(summary);
        return match.hasMatch() && parse_level(match.captured(1), value);
    };
    double summary_i = 0;
    if (!field(QStringLiteral("I"), QStringLiteral("LUFS"), &summary_i) ||
        !field(QStringLiteral("LRA"), QStringLiteral("LU"), &result.range_lu) ||
        !field(QStringLiteral("Peak"), QStringLiteral("dBFS"), &result.true_peak_dbtp)) {
        result.error = QStringLiteral("unreadable ebur128 summary for %1:\n%2").arg(path, summary);
        return result;
    }
    // The last frame's running value is the whole file's, with more decimals than the summary.
    result.integrated_lufs = summary_i;
    static const QRegularExpression frame_i(QStringLiteral("lavfi\\.r128\\.I=(\\S+)"));
    QString last;
    for (auto it = frame_i.globalMatch(log.left(summary_at)); it.hasNext();) last = it.next().captured(1);
    double precise = 0;
    if (!last.isEmpty() && parse_level(last, &precise) && std::abs(precise - summary_i) <= 0.051)
        result.integrated_lufs = precise;
    // The frames' true peaks (linear, three decimals) give the file's to about 0.01 dB near full scale.
    static const QRegularExpression frame_tp(QStringLiteral("lavfi\\.r128\\.true_peak=(\\S+)"));
    double largest = 0;
    for (auto it = frame_tp.globalMatch(log.left(summary_at)); it.hasNext();)
        largest = std::max(largest, it.next().captured(1).toDouble());
    if (largest > 0) {
        const double db = 20.0 * std::log10(largest);
        if (std::abs(db - result.true_peak_dbtp) <= 0.051) result.true_peak_dbtp = db;
    }
    return result;
}

}  // namespace loudwise::testing
