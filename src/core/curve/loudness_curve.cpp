#include "core/curve/loudness_curve.h"

#include <algorithm>
#include <cmath>

namespace loudwise::curve {

namespace {

double power_of(double lufs) { return std::pow(10.0, lufs / 10.0); }
double lufs_of(double power) { return 10.0 * std::log10(power); }

// The short-term window: its values before this moment reach back before the start.
constexpr double SHORT_TERM_SECONDS = 3.0;

}  // namespace

bool above_gate(float lufs) { return std::isfinite(lufs) && lufs >= CURVE_GATE_LUFS; }

std::size_t index_at(double seconds, std::size_t size) {
    if (size == 0 || !(seconds > 0)) return 0;
    const double index = std::round(seconds / CURVE_STEP_SECONDS) - 1.0;
    if (index <= 0) return 0;
    return std::min(size - 1, std::size_t(std::min(index, double(size))));
}

std::optional<RangeBand> loudness_range_band(std::span<const float> short_term_lufs) {
    std::vector<float> gated;
    gated.reserve(short_term_lufs.size());
    double sum = 0;
    for (const float v : short_term_lufs)
        if (above_gate(v)) {
            gated.push_back(v);
            sum += power_of(v);
        }
    if (gated.empty()) return std::nullopt;
    const double relative_gate = lufs_of(sum / double(gated.size())) - RANGE_RELATIVE_GATE_LU;
    std::erase_if(gated, [relative_gate](float v) { return v < relative_gate; });
    if (gated.empty()) return std::nullopt;
    // The percentile's index in the sorted values, rounded to the nearest.
    auto percentile = [&gated](double p) {
        const auto at = std::size_t(std::lround(double(gated.size() - 1) * p));
        std::nth_element(gated.begin(), gated.begin() + std::ptrdiff_t(at), gated.end());
        return double(gated[at]);
    };
    RangeBand band;
    band.low_lufs = percentile(RANGE_LOW_PERCENTILE);
    band.high_lufs = percentile(RANGE_HIGH_PERCENTILE);
    return band;
}

std::vector<Over> overs(std::span<const float> true_peak_dbtp, double ceiling_dbtp) {
    std::vector<Over> found;
    bool inside = false;
    for (std::size_t i = 0; i < true_peak_dbtp.size(); ++i) {
        const float peak = true_peak_dbtp[i];
        if (!(peak > ceiling_dbtp)) {
            inside = false;
            continue;
        }
        if (!inside) found.push_back({i, i, peak});
        inside = true;
        found.back().last = i;
        found.back().peak_dbtp = std::max(found.back().peak_dbtp, peak);
    }
    return found;
}

CurveSummary summarise(const LoudnessCurve& curve, double ceiling_dbtp) {
    CurveSummary summary;
    const std::span<const float> s(curve.short_term_lufs);
    summary.range = loudness_range_band(curve.range_values());
    summary.over_count = overs(curve.true_peak_dbtp, ceiling_dbtp).size();
    std::size_t first = 0;
    if (curve.seconds() > SHORT_TERM_SECONDS)
        while (first < s.size() && time_of(first) < SHORT_TERM_SECONDS - 1e-9) ++first;
    for (std::size_t i = first; i < s.size(); ++i) {
        if (!above_gate(s[i])) continue;
        const Passage here{s[i], std::max(0.0, time_of(i) - SHORT_TERM_SECONDS), time_of(i)};
        if (!summary.loudest || s[i] > summary.loudest->lufs) summary.loudest = here;
        if (!summary.quietest || s[i] < summary.quietest->lufs) summary.quietest = here;
    }
    return summary;
}

}  // namespace loudwise::curve
