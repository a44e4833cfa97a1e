#include "core/meter/gating.h"

#include <cmath>

namespace loudwise::meter {

namespace {
// The K filter's gain at 1 kHz, taken back: a 1 kHz sine in two channels reads its peak level.
constexpr double LOUDNESS_OFFSET = -0.691;
}

double lufs_of(double power) { return LOUDNESS_OFFSET + 10.0 * std::log10(power); }
double power_of(double lufs) { return std::pow(10.0, (lufs - LOUDNESS_OFFSET) / 10.0); }

std::optional<GatedLoudness> gated_loudness(const std::vector<std::span<const float>>& programmes) {
    auto mean_power_above = [&](double gate) -> std::optional<double> {
        double sum = 0;
        std::size_t count = 0;
        for (const auto blocks : programmes)
            for (const float l : blocks)
                if (l > ABSOLUTE_GATE_LUFS && l > gate) {
                    sum += power_of(l);
                    ++count;
                }
        if (count == 0) return std::nullopt;
        return sum / double(count);
    };
    const auto ungated = mean_power_above(ABSOLUTE_GATE_LUFS);
    if (!ungated) return std::nullopt;
    GatedLoudness g;
    g.relative_gate_lufs = lufs_of(*ungated) - RELATIVE_GATE_LU;
    const auto gated = mean_power_above(g.relative_gate_lufs);
    if (!gated) return std::nullopt;
    g.lufs = lufs_of(*gated);
    return g;
}

}  // namespace loudwise::meter
