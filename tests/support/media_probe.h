#pragma once
// What the real ffmpeg and ffprobe see in a file, to check what a tagging left: the tags ffprobe
// lists, the attached pictures, and hashes of the decoded audio and of the pictures, so that a
// test can tell the audio and the cover were not touched.

#include <QMap>
#include <QString>
#include <QStringList>

namespace loudwise::testing {

struct MediaProbe {
    // The container's tags and the first audio stream's (Ogg keeps its comments there), as
    // ffprobe lists them, keys as they are stored.
    QMap<QString, QString> tags;
    int attached_pictures = 0;
    QString error;  // empty when ffprobe read the file
    explicit operator bool() const { return error.isEmpty(); }
};
MediaProbe probe_media(const QString& path);

// The MD5 of the first audio stream decoded to PCM by the real ffmpeg, or of the first attached
// picture as it is stored; empty with `error` set when ffmpeg fails.
QString decoded_audio_md5(const QString& path, QString* error = nullptr);
QString attached_picture_md5(const QString& path, QString* error = nullptr);

// Runs the real ffmpeg with `arguments` ("-nostdin" and the log level are added); empty on
// success, else ffmpeg's message.
QString run_real_ffmpeg(const QStringList& arguments);

}  // namespace loudwise::testing
