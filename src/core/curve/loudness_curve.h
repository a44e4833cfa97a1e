#pragma once
// A file's loudness over time, as the meter keeps it: the momentary (400 ms) and short-term (3 s)
// loudness every 100 ms, and the largest true peak within each 100 ms; and what the picture and the
// words about it take from that: the loudness range's band, the loudest and quietest passages, the
// places where the true peak passes a ceiling. Value i belongs to the moment (i + 1) * 100 ms: each
// loudness is that of the window ending there, as a meter shows it while it plays.
//
// As the meter (core/meter) fills it, for the audio of one measurement:
//   momentary_lufs[i]   the loudness of the 400 ms that end at time_of(i);
//   short_term_lufs[i]  the loudness of the 3 s that end there;
//   true_peak_dbtp[i]   the largest true peak, over all channels, of the 100 ms of value i.
//   Each of the audio's samples belongs to exactly one value: the last may stand for less than
//   100 ms and end where the audio ends (duration_seconds); the values before it are whole_points.
//   Where a window would reach back before the start, it holds the loudness of the audio there (so
//   the first value is that of the first 100 ms alone). A window of digital silence holds -inf, and
//   so does the peak of a silent 100 ms; quiet audio holds its own level, also below the -70 LUFS
//   gate (which the figures here leave out, and a picture draws as a gap).
//   Floats: three hours are 108,000 values per curve, 1.3 MB for the three.
//   The gating of the integrated loudness and the loudness range takes whole windows only: blocks()
//   (the 400 ms blocks of BS.1770, one every 100 ms) and range_values() (the 3 s values).

#include "core/meter/gating.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace loudwise::curve {

inline constexpr double CURVE_STEP_SECONDS = 0.1;
// The absolute gate: a value below it (or not a number at all) is silence for the curve, shown as a
// gap and left out of every figure.
inline constexpr double CURVE_GATE_LUFS = meter::ABSOLUTE_GATE_LUFS;
// The relative gate of the loudness range, below the mean power of the short-term values.
inline constexpr double RANGE_RELATIVE_GATE_LU = 20.0;
// The range lies between these percentiles of the gated short-term values.
inline constexpr double RANGE_LOW_PERCENTILE = 0.10;
inline constexpr double RANGE_HIGH_PERCENTILE = 0.95;

struct LoudnessCurve {
    // The first values whose windows hold 400 ms and 3 s of audio.
    static constexpr std::size_t FIRST_WHOLE_MOMENTARY = 3;
    static constexpr std::size_t FIRST_WHOLE_SHORT_TERM = 29;

    std::vector<float> momentary_lufs;
    std::vector<float> short_term_lufs;
    std::vector<float> true_peak_dbtp;  // -inf for digital silence
    double duration_seconds = 0;        // the meter's: the audio's own length
    // The meter's: how many values stand for a whole 100 ms (all but a short last one). 0 for a
    // curve made elsewhere, whose values all count as whole.
    std::size_t whole_points = 0;

    std::size_t size() const { return short_term_lufs.size(); }
    bool empty() const { return short_term_lufs.empty(); }
    double seconds() const { return double(size()) * CURVE_STEP_SECONDS; }
    // The 400 ms gating blocks (LUFS), in order, and the 3 s values of the loudness range.
    std::span<const float> blocks() const { return whole(momentary_lufs, FIRST_WHOLE_MOMENTARY); }
    std::span<const float> range_values() const { return whole(short_term_lufs, FIRST_WHOLE_SHORT_TERM); }

private:
    std::span<const float> whole(const std::vector<float>& values, std::size_t first) const {
        const std::size_t end = whole_points > 0 ? std::min(whole_points, values.size()) : values.size();
        if (end <= first) return {};
        return std::span<const float>(values).subspan(first, end - first);
    }
};

// The moment of value `index`, in seconds from the start.
inline double time_of(std::size_t index) { return double(index + 1) * CURVE_STEP_SECONDS; }
// The value whose moment lies nearest to `seconds`, within [0, size).
std::size_t index_at(double seconds, std::size_t size);

bool above_gate(float lufs);

// The loudness range drawn as a band: its lower and upper edges are the 10th and 95th percentiles
// of the short-term values above both gates, so high - low is the loudness range.
struct RangeBand {
    double low_lufs = 0;
    double high_lufs = 0;
    double range_lu() const { return high_lufs - low_lufs; }
};
// Nothing when no short-term value passes the gates.
std::optional<RangeBand> loudness_range_band(std::span<const float> short_term_lufs);

// A stretch of values [first, last] where the true peak lies above a ceiling.
struct Over {
    std::size_t first = 0;
    std::size_t last = 0;
    float peak_dbtp = 0;  // the largest true peak in it
};
std::vector<Over> overs(std::span<const float> true_peak_dbtp, double ceiling_dbtp);

// A short-term value and the 3 s it covers.
struct Passage {
    double lufs = 0;
    double from_seconds = 0;
    double to_seconds = 0;
};

struct CurveSummary {
    std::optional<Passage> loudest;   // the loudest short-term value (the loudest 3 s)
    std::optional<Passage> quietest;  // the quietest short-term value above the gate
    std::optional<RangeBand> range;
    std::size_t over_count = 0;       // stretches where the true peak passes the ceiling
};
// The short-term values of the first 3 s are left out of the loudest and quietest passages when the
// file is longer than that: their window reaches back before the start, where there is nothing.
CurveSummary summarise(const LoudnessCurve& curve, double ceiling_dbtp);

}  // namespace loudwise::curve
