#pragma once
// The gating of BS.1770 over loudness values that a meter has taken: the integrated loudness of
// 400 ms blocks (absolute gate -70 LUFS, relative gate 10 LU below the blocks above it). Several
// programmes can be gated as one (an album): their blocks count as if the programmes were played
// one after another. (The loudness range of EBU Tech 3342 is the band of core/curve.)

#include <optional>
#include <span>
#include <vector>

namespace loudwise::meter {

inline constexpr double ABSOLUTE_GATE_LUFS = -70.0;
inline constexpr double RELATIVE_GATE_LU = 10.0;

// Mean square (of the weighted channels, summed) and loudness, as BS.1770 relates them. A power of
// 0 is -inf LUFS.
double lufs_of(double power);
double power_of(double lufs);

struct GatedLoudness {
    double lufs = ABSOLUTE_GATE_LUFS;
    double relative_gate_lufs = ABSOLUTE_GATE_LUFS;
};

// The integrated loudness of the blocks (LUFS) of all `programmes` together; nothing when no block
// passes the gates.
std::optional<GatedLoudness> gated_loudness(const std::vector<std::span<const float>>& programmes);

}  // namespace loudwise::meter
