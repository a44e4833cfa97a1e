#pragma once
// Real test audio, made by the real ffmpeg from its lavfi sources, and an independent loudness
// meter (ffmpeg's ebur128 filter) to check what the application wrote.
//
// What the generated sines measure (ffmpeg 5.1 ebur128, 5 s, 48 kHz, WAV):
//   a 1 kHz sine at peak P dBFS, stereo (the same signal in both channels): I = P LUFS, true peak P dBTP
//     (P = -20 gives -20.0 LUFS, P = -23.06 gives -23.06 LUFS; the K-filter gain at 1 kHz is ~0 dB);
//   the same sine in mono: I = P - 3.0 LUFS (ebur128 does not count a mono file twice);
//   other frequencies, stereo, P = -20: 100 Hz -21.8, 440 Hz -20.7, 3 kHz -16.9, 10 kHz -16.7 LUFS
//     (true peak of the 10 kHz sine reads -19.2 dBTP);
//   loudness range of any steady sine: 0.0 LU. Digital silence: I = -70.0 LUFS, true peak -inf.
//   Pink noise (seed 1) at amplitude -20 dB, stereo: I = -31.6 LUFS, true peak -22.2 dBTP;
//   white noise there: -18.6 LUFS, -15.0 dBTP.
// Lossy encoders shift a tone's loudness a little (libmp3lame about -0.45 LU, aac up to -0.03, vorbis
// +0.02), which make_tone_at_lufs corrects by measuring.
//
// Each function runs ffmpeg with an argument list and stdin on the null device. On failure the returned
// path is empty and `error` holds ffmpeg's own message, ready for QVERIFY2(file, qPrintable(file.error)).

#include <QString>
#include <QStringList>

namespace loudwise::testing {

struct TestAudio {
    QString path;   // the file written, or empty on failure
    QString error;  // why it failed
    explicit operator bool() const { return !path.isEmpty(); }
};

struct LoudnessMeasurement {
    double integrated_lufs = 0;  // to 0.001 LU
    double true_peak_dbtp = 0;   // to 0.01 dB near full scale (0.1 dB far below); -inf for silence
    double range_lu = 0;         // to 0.1 LU
    QString error;               // empty when the measurement worked
    explicit operator bool() const { return error.isEmpty(); }
};

// The real ffmpeg: the one found on PATH when first asked (so a fake tool put on PATH later is not used).
QString real_ffmpeg_path();
// The real ffplay on PATH, or empty.
QString real_ffplay_path();

// Empty when the real `tool` ("ffmpeg", "ffplay") is on PATH, else the reason a test cannot run.
QString missing_real_tool(const QString& tool);

}  // namespace loudwise::testing

// For a test that needs the real ffmpeg or ffplay. Without it the test fails, except on Windows, where
// the build is tested under wine with no working ffmpeg: there the test is skipped with that reason
// (the Windows run lists the skips). QSKIP and QFAIL return from the test function.
#ifdef Q_OS_WIN
#define LOUDWISE_NO_REAL_TOOL_(why) QSKIP(why)
#else
#define LOUDWISE_NO_REAL_TOOL_(why) QFAIL(why)
#endif
#define LOUDWISE_REQUIRE_REAL_TOOL(tool)                                                   \
    do {                                                                                    \
        const QString why_ = ::loudwise::testing::missing_real_tool(QStringLiteral(tool)); \
        if (!why_.isEmpty()) LOUDWISE_NO_REAL_TOOL_(qPrintable(why_));                      \
    } while (false)

namespace loudwise::testing {

// Renders a lavfi source graph (e.g. "sine=frequency=440:duration=2,volume=-6dB") into dir/name.
// The codec follows the extension: wav (16-bit PCM), flac, mp3, m4a/aac, ogg (Vorbis), opus;
// any other extension is left to ffmpeg. `codec_options` given: these in place of the extension's codec.
TestAudio render_lavfi(const QString& dir, const QString& name, const QString& graph,
                       const QStringList& codec_options = {});

// A sine of `peak_dbfs` (its amplitude relative to full scale), the same signal in every channel.
TestAudio make_sine(const QString& dir, const QString& name, double seconds, double frequency_hz,
                    double peak_dbfs, int channels = 2, int sample_rate = 48000);

// Noise from anoisesrc (color "white", "pink", "brown", ...; fixed seed, so the same file every time)
// at amplitude `amplitude_db` relative to full scale, the same signal in every channel.
TestAudio make_noise(const QString& dir, const QString& name, double seconds, double amplitude_db,
                     const QString& color = QStringLiteral("pink"), int channels = 2, int sample_rate = 48000);

// A 1 kHz sine at 48 kHz whose measured integrated loudness is `lufs` within 0.05 LU, in any of the
// containers above (lossy ones are measured and made again with the gain corrected). channels: 1 or 2.
TestAudio make_tone_at_lufs(const QString& dir, const QString& name, double lufs, double seconds = 5.0,
                            int channels = 2);

// Integrated loudness, true peak and loudness range of a file, by `ffmpeg -af ebur128=peak=true`.
// The integrated value and the true peak come from the filter's frame metadata (three decimals), the
// range from its summary.
LoudnessMeasurement measure_loudness(const QString& path);

}  // namespace loudwise::testing
