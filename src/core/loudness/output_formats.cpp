#include "core/loudness/output_formats.h"

namespace loudwise::loudness {

const QList<OutputFormat>& format_options() {
    // Ogg (Vorbis) would get the picture as a video stream, and WAV has no place for one.
    // The headrooms: how far the encoders put the true peak above their input's on speech, music,
    // noise and surround material limited to the ceiling at -9 and -14 LUFS (ffmpeg 5.1: libmp3lame
    // at 320k up to +0.59 dB, typically +0.2 to +0.3; aac at 512k up to +0.13; libvorbis at 500k up
    // to +0.18), less the 0.1 dB a written file may pass the ceiling by. Harder material (square
    // waves, bursts of white noise) goes well beyond; the check of the written file catches it.
    static const QList<OutputFormat> formats = {
        {OUTPUT_FORMAT_WAV, AUDIO_FILE_EXTENSION_WAV, CODEC_PCM_F32LE, {}},
        {OUTPUT_FORMAT_MP3, AUDIO_FILE_EXTENSION_MP3, CODEC_LIBMP3LAME, {FFMPEG_OPTION_BITRATE_MP3, FFMPEG_BITRATE_320K}, true,
         0.4},
        {OUTPUT_FORMAT_FLAC, AUDIO_FILE_EXTENSION_FLAC, CODEC_FLAC, {}, true},
        {OUTPUT_FORMAT_AAC, AUDIO_FILE_EXTENSION_M4A, CODEC_AAC, {FFMPEG_OPTION_BITRATE_MP3, QStringLiteral("512k")}, true,
         0.1},
        {OUTPUT_FORMAT_OGG, AUDIO_FILE_EXTENSION_OGG, CODEC_LIBVORBIS, {FFMPEG_OPTION_BITRATE_MP3, QStringLiteral("500k")},
         false, 0.1},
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
