#pragma once
// The loudness meter: ffmpeg's ebur128 filter with true peak, which counts every sample once. Its
// summary at the end of the tool's output gives the integrated loudness, the loudness range and the
// true peak; and what the tool lists about the input tells which stream is an attached picture.

#include "core/loudness/analysis_result.h"

#include <QString>

#include <optional>

namespace loudwise::loudness {

// The meter's absolute gate: a file where no 400 ms block reaches it reads exactly this value.
inline constexpr double METER_GATE_LUFS = -70.0;

struct LoudnessValues {
    double integrated_lufs = METER_GATE_LUFS;
    double true_peak_dbtp = 0;  // -inf for digital silence
    double range_lu = 0;
    double threshold_lufs = METER_GATE_LUFS;  // the relative gate of the integrated loudness
    // The three values as the tool wrote them ("-23.0", "-inf").
    AnalysisResult texts;
    // False when nothing passed the gate: below -70 LUFS throughout, or shorter than one block.
    bool measurable() const { return integrated_lufs > METER_GATE_LUFS; }
};

// The values of the meter's last summary in `output`, or nothing when there is none or one of I,
// LRA and Peak is missing or unreadable. Linear in the output and reads at most a few lines after
// the last "Summary:".
std::optional<LoudnessValues> extract_meter_summary(const QString& output);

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

// A gain or level with its sign and one decimal ("+9.2", "-1.0").
QString signed_decibels(double value);

}  // namespace loudwise::loudness
