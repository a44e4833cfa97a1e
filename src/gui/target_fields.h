#pragma once
// The custom-value fields of the loudness group and the resolution of the two targets.

#include <QString>

#include <optional>

namespace loudwise::loudness {

// Show or hide the custom-value field that belongs to the current preset selection.
void update_lufs_entry_state();
void update_true_peak_entry_state();

struct LoudnessTargets {
    QString lufs;
    QString true_peak;
};
// The two target texts, or nothing after an error box (Start then ends).
std::optional<LoudnessTargets> resolve_loudness_targets();

}  // namespace loudwise::loudness
