#include "media_probe.h"

#include "test_audio.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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

// ffmpeg's output of `selection` from `path`, hashed here: the muxers it writes (WAV to a pipe,
// an image file) are ones every build has, the Windows one included, which has no md5 muxer.
QString md5_of(const QString& path, const QStringList& selection, QString* error) {
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                             QStringLiteral("-i"), path};
    arguments << selection;
    QTemporaryDir scratch;
    const bool to_file = arguments.contains(QStringLiteral("image2"));
    const QString file = scratch.filePath(QStringLiteral("picture.bin"));
    arguments << (to_file ? file : QStringLiteral("-"));
    const Run r = run(real_ffmpeg_path(), arguments);
    if (error) *error = r.error;
    if (!r.error.isEmpty()) return {};
    QByteArray bytes = r.out;
    if (to_file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("ffmpeg wrote no picture for ") + path;
            return {};
        }
        bytes = f.readAll();
    }
    if (bytes.isEmpty()) {  // a hash of nothing would match any other nothing
        if (error) *error = QStringLiteral("ffmpeg gave nothing to hash for ") + path;
        return {};
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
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
    // As floats (every decoder's samples convert to them exactly), in a WAV with nothing but them.
    return md5_of(path,
                  {QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"),
                   QStringLiteral("-map_metadata"), QStringLiteral("-1"), QStringLiteral("-fflags"), QStringLiteral("+bitexact"),
                   QStringLiteral("-flags:a"), QStringLiteral("+bitexact"), QStringLiteral("-f"), QStringLiteral("wav")},
                  error);
}

QString attached_picture_md5(const QString& path, QString* error) {
    // The picture as stored: its packet copied into a file of its own.
    return md5_of(path,
                  {QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-c"), QStringLiteral("copy"),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2")},
                  error);
}

QString run_real_ffmpeg(const QStringList& arguments) {
    QStringList all = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    all << arguments;
    return run(real_ffmpeg_path(), all).error;
}

}  // namespace loudwise::testing
