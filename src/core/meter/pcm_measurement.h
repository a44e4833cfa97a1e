#pragma once
// Measuring the audio an ffmpeg run writes to a pipe: 32-bit float PCM on its standard output
// ("-f f32le pipe:1"), at the rate and in the channel layout that the run itself describes on
// standard error for that output ("Output #1, f32le, to 'pipe:1':", then "Stream #1:0: Audio:
// pcm_f32le, 48000 Hz, 5.1, flt, ..."). The run may have other outputs (a normalisation writes its
// file beside the pipe): only the pipe's is read. The two streams may come in any interleaving, as
// a tool process hands them over: audio that comes before its description waits for it, up to
// PCM_WAIT_BYTES. Beyond that, and for a description it cannot take, the measurement fails and
// drops the rest. Memory does not grow with the audio's length but for the meter's curves.
//
// A pipe may also carry several programmes side by side (a filter graph's amerge of the input and
// the output of a normalisation, so that one run measures both): each is measured on a meter of
// its own, its channels weighted as a layout of their number alone (two: stereo), whatever layout
// the tool gives the joined stream.

#include "core/meter/channel_layout.h"
#include "core/meter/meter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace loudwise::meter {

// Where a run writes the audio it is measured on.
inline const QString PCM_PIPE = QStringLiteral("pipe:1");
inline const QString PCM_FORMAT = QStringLiteral("f32le");
// Audio that may come before its description.
inline constexpr qsizetype PCM_WAIT_BYTES = 8 * 1024 * 1024;

// The output arguments that send `stream` of a run (an input's stream, "0:a:0", or a filter
// graph's label, "[metered]") to the pipe, to be measured.
QStringList pcm_output_arguments(const QString& stream);

struct PcmFormat {
    int sample_rate = 0;
    ChannelLayout layout;
    QString layout_text;  // as the tool wrote it ("5.1(side)")
};

class PcmMeasurement {
public:
    // `programmes`: how many programmes of equal channel count the pipe carries side by side.
    explicit PcmMeasurement(int programmes = 1) : programmes_(programmes < 1 ? 1 : programmes) {}

    enum class Failure {
        None,
        NoDescription,  // the run did not describe the pipe's stream (or not before PCM_WAIT_BYTES of audio)
        Unsupported,    // a description the meter cannot take (format, rate, channels)
    };

    // Each line of the run's standard error, in order.
    void take_line(QStringView line);
    // The bytes of its standard output, in order, in pieces of any size.
    void take_bytes(QByteArrayView bytes);

    // The pipe's format, once its description has come.
    const std::optional<PcmFormat>& format() const { return format_; }
    Failure failure() const { return failure_; }
    // With Failure::Unsupported: the description as the tool wrote it ("pcm_f32le, 2000 Hz, mono, flt").
    const QString& unsupported_text() const { return unsupported_text_; }

    // After the run: the measurement of all the audio that came (a described stream with no audio
    // measures as nothing, with no loudness); a trailing piece of a frame is left out. Nothing after
    // a failure, and nothing when the run never described the pipe's stream.
    std::optional<MeterReading> finish();
    // The same for every programme, in the order of their channels (one reading each); nothing as above,
    // and nothing when the pipe's channels do not divide into the programmes.
    std::optional<std::vector<MeterReading>> finish_programmes();

private:
    void start_meter();
    void feed(QByteArrayView bytes);
    void add_frames(const char* frames, std::size_t count);

    std::optional<PcmFormat> format_;
    Failure failure_ = Failure::None;
    QString unsupported_text_;
    bool in_pipe_output_ = false;  // the lines between the pipe output's heading and the next heading
    QString stream_prefix_;        // "Stream #1:" for "Output #1"
    QByteArray waiting_;           // audio before its description, or the start of a frame
    const int programmes_;
    std::vector<std::unique_ptr<LoudnessMeter>> meters_;  // one per programme
    std::vector<float> joined_;                           // the joined frames, aligned
    std::vector<float> split_;                            // one programme's frames, taken out of them
    qsizetype frame_bytes_ = 0;
};

// The pipe's format from one "Stream #N:M: Audio: pcm_f32le, 48000 Hz, stereo, flt, ..." line, or
// nothing (not such a line, or a format the meter cannot take).
std::optional<PcmFormat> parse_pcm_stream_line(QStringView line);

}  // namespace loudwise::meter
