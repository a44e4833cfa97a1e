#include "core/batch/album.h"

#include "core/meter/gating.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loudwise::batch {

std::optional<AlbumGain> album_gain(const std::vector<const std::vector<float>*>& blocks,
                                    const std::vector<double>& true_peaks, double target_lufs, double ceiling_dbtp) {
    std::vector<std::span<const float>> programmes;
    for (const auto* b : blocks) programmes.emplace_back(*b);
    const auto loudness = meter::gated_loudness(programmes);
    if (!loudness) return std::nullopt;
    AlbumGain g;
    g.loudness_lufs = loudness->lufs;
    g.max_true_peak_dbtp = -std::numeric_limits<double>::infinity();
    for (const double tp : true_peaks)
        if (std::isfinite(tp)) g.max_true_peak_dbtp = std::max(g.max_true_peak_dbtp, tp);
    g.gain_db = target_lufs - g.loudness_lufs;
    // The same gain for every file keeps their levels apart as they were, so the loudest peak of
    // the album decides how far up it may go.
    if (std::isfinite(g.max_true_peak_dbtp) && g.max_true_peak_dbtp + g.gain_db > ceiling_dbtp) {
        g.gain_db = ceiling_dbtp - g.max_true_peak_dbtp;
        g.peak_limited = true;
    }
    return g;
}

}  // namespace loudwise::batch
