#pragma once
// Test audio made in C++: the EBU test signals from their definitions (sines at given levels in
// given channels, one segment after another), and material that behaves like programme (noise,
// tones with a rhythm and swells, speech-like bursts with pauses, a film mix with a loud LFE).
// The same seed gives the same samples. A signal can be written as a 32-bit float WAV file with
// its channel mask, so ffmpeg reads the layout.

#include <QString>

#include <cstdint>
#include <vector>

namespace loudwise::testing {

struct Signal {
    int rate = 48000;
    int channels = 2;
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return samples.size() / std::size_t(channels); }
    double seconds() const { return double(frames()) / rate; }
};

inline constexpr double SILENT = -1000.0;  // a level (dBFS) that stands for silence

// Appends `seconds` of a sine (`frequency` Hz, starting phase `phase` radians at time 0 of the
// signal, so segments join without a jump in phase) with each channel at its own peak level.
void append_sine(Signal& s, double seconds, double frequency, const std::vector<double>& channel_dbfs,
                 double phase = 0);
// The same level in every channel.
void append_sine(Signal& s, double seconds, double frequency, double dbfs, double phase = 0);
void append_silence(Signal& s, double seconds);

// Programme-like material, each at a loudness of its own near -20 LUFS.
Signal pink_noise(int rate, int channels, double seconds, double rms_dbfs, std::uint32_t seed);
Signal music_like(int rate, int channels, double seconds, std::uint32_t seed);
Signal speech_like(int rate, int channels, double seconds, std::uint32_t seed);
// 5.1 in ffmpeg's order (FL FR FC LFE BL BR): music in front, speech in the centre, ambience in the
// surrounds and rumble near full scale in the LFE.
Signal film_5_1(int rate, double seconds, std::uint32_t seed);
// `tail` after `head` (same rate and channels), e.g. a loud ending.
Signal joined(Signal head, const Signal& tail);
// Every sample times 10^(db/20).
void scale(Signal& s, double db);

// WAVE_FORMAT_EXTENSIBLE, IEEE float; `channel_mask` as WAVE defines it (0x3F for 5.1, 0x4 mono).
bool write_float_wav(const QString& path, const Signal& s, std::uint32_t channel_mask);

// The file's first audio stream as `ffmpeg` decodes it, at its own rate and channels; an empty
// signal (with `error` set) when that fails.
Signal decoded_by(const QString& ffmpeg, const QString& path, int rate, int channels, QString* error);

}  // namespace loudwise::testing
