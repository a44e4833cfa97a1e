#pragma once
// One gain for a whole album: the loudness of all its files together, as if played one after
// another and gated as one programme, and the single linear gain that brings it to the target
// without any file's true peak passing the ceiling.

#include <optional>
#include <vector>

namespace loudwise::batch {

struct AlbumGain {
    double loudness_lufs = 0;       // the album's gated loudness
    double gain_db = 0;             // the gain applied to every file
    double max_true_peak_dbtp = 0;  // the highest true peak among the files, before the gain
    bool peak_limited = false;      // the ceiling, not the target, set the gain
};

// `blocks`: each file's gating blocks (momentary loudness, LUFS); `true_peaks`: each file's true
// peak (dBTP). Nothing when no block of any file passes the gates (silence).
std::optional<AlbumGain> album_gain(const std::vector<const std::vector<float>*>& blocks,
                                    const std::vector<double>& true_peaks, double target_lufs, double ceiling_dbtp);

}  // namespace loudwise::batch
