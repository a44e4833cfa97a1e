#pragma once
// What a failed tool said last: the cause of a failure usually stands on the tool's last lines,
// after a banner of thirty and more lines that the user does not need to read first.

#include <QString>
#include <QStringList>

namespace loudwise::tools {

// At most this many characters of one line are kept.
inline constexpr qsizetype ERROR_LINE_MAX_CHARS = 300;

// The last `count` lines of `output` that hold more than blanks, progress lines ("size= ... time=")
// and the banner (version, build, libraries) left out, each stripped and clipped, in their order.
QStringList last_error_lines(const QString& output, int count = 3);

// Whether ffmpeg's output says that the input has no audio stream for the map every command makes
// ("-map 0:a:0": a picture, a video without sound). ffmpeg stops then before it reads anything.
bool says_no_audio_stream(const QString& output);

// ffplay's line that tells why it could play no sound ("SDL_OpenAudio (2 channels, 44100 Hz): ALSA:
// Couldn't open audio device: ...", "Could not initialize SDL - ..."), stripped and clipped; empty
// when its output tells no such failure. ffplay goes on and even ends with status 0 without sound.
QString audio_output_failure(const QString& output);

}  // namespace loudwise::tools
