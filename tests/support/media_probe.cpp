#include "media_probe.h"

#include "test_audio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace loudwise::testing {

namespace {

struct Run {
    QByteArray out;
    QString error;
};

Run run(const QString& program, const QStringList& arguments) {
    Run result;
    if (program.isEmpty()) {
        result.error = QStringLiteral("the real tool is not on PATH");
        return result;
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120 * 1000)) {
        process.kill();
        process.waitForFinished();
        result.error = QStringLiteral("%1 did not run: %2").arg(program, process.errorString());
        return result;
    }
    result.out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        result.error = QStringLiteral("%1 %2 failed: %3")
                           .arg(program, arguments.join(QLatin1Char(' ')),
                                QString::fromUtf8(process.readAllStandardError()).trimmed());
    return result;
}

QString ffprobe_path() {
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    return path;
}

QString md5_of(const QString& path, const QStringList& selection, QString* error) {
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                             QStringLiteral("-i"), path};
    arguments << selection << QStringLiteral("-f") << QStringLiteral("md5") << QStringLiteral("-");
    const Run r = run(real_ffmpeg_path(), arguments);
    if (error) *error = r.error;
    return r.error.isEmpty() ? QString::fromLatin1(r.out).trimmed() : QString();
}

}  // namespace

MediaProbe probe_media(const QString& path) {
    MediaProbe probe;
    const Run r = run(ffprobe_path(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                       QStringLiteral("format_tags:stream=codec_type:stream_tags:stream_disposition"),
                                       QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!r.error.isEmpty()) {
        probe.error = r.error;
        return probe;
    }
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    auto add = [&probe](const QJsonObject& tags) {
        for (auto it = tags.begin(); it != tags.end(); ++it) probe.tags.insert(it.key(), it.value().toString());
    };
    add(root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject());
    bool audio_seen = false;
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt() == 1)
            ++probe.attached_pictures;
        else if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio") && !audio_seen) {
            audio_seen = true;
            add(stream.value(QStringLiteral("tags")).toObject());
        }
    }
    return probe;
}

QString decoded_audio_md5(const QString& path, QString* error) {
    // As floats: every decoder's samples convert to them exactly.
    return md5_of(path, {QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")},
                  error);
}

QString attached_pictures_md5(const QString& path, QString* error) {
    return md5_of(path, {QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-c"), QStringLiteral("copy")},
                  error);
}

QString run_real_ffmpeg(const QStringList& arguments) {
    QStringList all = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    all << arguments;
    return run(real_ffmpeg_path(), all).error;
}

}  // namespace loudwise::testing
