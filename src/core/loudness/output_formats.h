#pragma once
// The output formats: extension, codec and the extra options that go before "-c:a".

#include <QString>
#include <QStringList>

namespace loudwise::loudness {

inline const QString OUTPUT_FORMAT_WAV = QStringLiteral("WAV");
inline const QString OUTPUT_FORMAT_MP3 = QStringLiteral("MP3");
inline const QString OUTPUT_FORMAT_FLAC = QStringLiteral("FLAC");
inline const QString OUTPUT_FORMAT_AAC = QStringLiteral("AAC");
inline const QString OUTPUT_FORMAT_OGG = QStringLiteral("OGG");

inline const QString AUDIO_FILE_EXTENSION_WAV = QStringLiteral(".wav");
inline const QString AUDIO_FILE_EXTENSION_MP3 = QStringLiteral(".mp3");
inline const QString AUDIO_FILE_EXTENSION_FLAC = QStringLiteral(".flac");
inline const QString AUDIO_FILE_EXTENSION_AAC = QStringLiteral(".aac");  // the file chooser only
inline const QString AUDIO_FILE_EXTENSION_M4A = QStringLiteral(".m4a");
inline const QString AUDIO_FILE_EXTENSION_OGG = QStringLiteral(".ogg");

inline const QString CODEC_PCM_F32LE = QStringLiteral("pcm_f32le");
inline const QString CODEC_LIBMP3LAME = QStringLiteral("libmp3lame");
inline const QString CODEC_FLAC = QStringLiteral("flac");
inline const QString CODEC_AAC = QStringLiteral("aac");
inline const QString CODEC_LIBVORBIS = QStringLiteral("libvorbis");
inline const QString FFMPEG_OPTION_BITRATE_MP3 = QStringLiteral("-b:a");  // the bit-rate option of every format
inline const QString FFMPEG_BITRATE_320K = QStringLiteral("320k");

struct OutputFormat {
    QString name;
    QString extension;
    QString codec;
    QStringList extra_options;
    bool carries_picture = false;  // an attached picture (cover) can go along
    // A lossy encoder's reconstruction puts the true peak a little above that of the audio it was
    // given. The ceiling the filters aim at lies this far below the asked one, so that the written
    // file usually needs no second encode (its peak is checked all the same).
    double encoder_peak_headroom_db = 0;
    bool lossy() const { return encoder_peak_headroom_db > 0; }
};

// format_options: the five formats in list order.
const QList<OutputFormat>& format_options();
// Their names in list order, as the format boxes offer them.
QStringList output_format_names();
// The row of `name`, or nullptr.
const OutputFormat* find_output_format(const QString& name);

}  // namespace loudwise::loudness
