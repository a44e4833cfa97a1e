#include "core/loudness/output_formats.h"

namespace loudwise::loudness {

const QList<OutputFormat>& format_options() {
    // Ogg (Vorbis) would get the picture as a video stream, and WAV has no place for one.
    static const QList<OutputFormat> formats = {
        {OUTPUT_FORMAT_WAV, AUDIO_FILE_EXTENSION_WAV, CODEC_PCM_F32LE, {}},
        {OUTPUT_FORMAT_MP3, AUDIO_FILE_EXTENSION_MP3, CODEC_LIBMP3LAME, {FFMPEG_OPTION_BITRATE_MP3, FFMPEG_BITRATE_320K}, true},
        {OUTPUT_FORMAT_FLAC, AUDIO_FILE_EXTENSION_FLAC, CODEC_FLAC, {}, true},
        {OUTPUT_FORMAT_AAC, AUDIO_FILE_EXTENSION_M4A, CODEC_AAC, {FFMPEG_OPTION_BITRATE_MP3, QStringLiteral("512k")}, true},
        {OUTPUT_FORMAT_OGG, AUDIO_FILE_EXTENSION_OGG, CODEC_LIBVORBIS, {FFMPEG_OPTION_BITRATE_MP3, QStringLiteral("500k")}},
    };
    return formats;
}

QStringList output_format_names() {
    QStringList names;
    for (const OutputFormat& f : format_options()) names << f.name;
    return names;
}

const OutputFormat* find_output_format(const QString& name) {
    for (const OutputFormat& f : format_options())
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace loudwise::loudness
