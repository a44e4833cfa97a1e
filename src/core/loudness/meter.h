#pragma once
// What a measurement gives (the meter of core/meter, on the audio ffmpeg decodes into a pipe), as
// numbers, curves and the window's texts; what the tool lists about the input (which stream is an
// attached picture); and what a normalisation makes of a measurement (its gain).

#include "core/loudness/analysis_result.h"
#include "core/curve/loudness_curve.h"

#include <QString>

#include <memory>
#include <optional>

namespace loudwise::meter {
struct MeterReading;
}

namespace loudwise::loudness {

// The meter's absolute gate: a file where no 400 ms block reaches it reads exactly this value.
inline constexpr double METER_GATE_LUFS = -70.0;

// The decimals of the values the window shows; the log, the command line's JSON and the check of a
// written file take MEASURED_DECIMALS.
inline constexpr int SHOWN_DECIMALS = 1;
inline constexpr int MEASURED_DECIMALS = 2;

struct LoudnessValues {
    double integrated_lufs = METER_GATE_LUFS;
    double true_peak_dbtp = 0;  // -inf for digital silence
    double range_lu = 0;
    double threshold_lufs = METER_GATE_LUFS;  // the relative gate of the integrated loudness
    double duration_seconds = 0;              // of the audio measured
    int sample_rate = 0;                      // as measured: the input's own, or the output's 48 kHz
    QString channel_layout;                   // as ffmpeg names it ("stereo", "5.1(side)")
    // The momentary and short-term loudness and the true peak every 100 ms (core/curve/loudness_curve.h);
    // shared, so that reports can be copied freely.
    std::shared_ptr<const curve::LoudnessCurve> curves;
    // The three values as the window shows them, SHOWN_DECIMALS ("-23.0", "-inf").
    AnalysisResult texts;
    // False when nothing passed the gate: below -70 LUFS throughout, or shorter than one block.
    bool measurable() const { return integrated_lufs > METER_GATE_LUFS; }
};

// The values of a meter's reading of audio at `sample_rate` in `channel_layout`.
LoudnessValues loudness_values(const meter::MeterReading& reading, int sample_rate, const QString& channel_layout);

// A level or a range with `decimals` decimals and no "+" ("-23.01", "0.50", "-inf").
QString level_text(double value, int decimals);
// A value rounded to `decimals` decimals, as the JSON gives it (12.4, not 12.399999999999999).
double rounded(double value, int decimals);

// The stream specifier ("0:1") of the first input's first attached picture, as listed in the tool's
// output ("Stream #0:1: Video: mjpeg ..., 90k tbn (attached pic)"), or an empty text.
QString attached_picture_stream(const QString& output);

// What a normalisation applies.
enum class GainChoice {
    Dynamic,          // the dynamic normaliser, one pass
    Linear,           // one linear gain that reaches the target
    CeilingLimited,   // one linear gain, less than the target needs, so the true peak stays at the ceiling
    LimitedGain,      // two passes asked, but the linear gain would pass the ceiling: that gain, with a
                      // true-peak limiter holding the peaks above the ceiling
    Fixed,            // one linear gain given by the caller (an album's), applied as it is
};

// "dynamic", "linear", "ceiling-limited", "limiter", "fixed".
QString gain_choice_word(GainChoice choice);

// Inputs shorter than this are not given to the dynamic normaliser: its window does not fit them.
inline constexpr double SHORT_INPUT_SECONDS = 3.0;

struct GainPlan {
    GainChoice choice = GainChoice::Dynamic;
    double gain_db = 0;              // all but Dynamic: the linear gain applied
    double wanted_gain_db = 0;       // the gain the target asks for
    double predicted_peak_dbtp = 0;  // the true peak the wanted gain would give
};

// How to reach `target_lufs` under `ceiling_dbtp` for an input measured as `input`, `seconds` long.
GainPlan plan_gain(const LoudnessValues& input, double seconds, double target_lufs, double ceiling_dbtp,
                   bool two_pass);

// A gain or level with its sign and `decimals` decimals ("+9.2", "-1.0"; "+9.24").
QString signed_decibels(double value, int decimals = SHOWN_DECIMALS);

}  // namespace loudwise::loudness
