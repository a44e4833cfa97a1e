#pragma once
// The custom-value fields of the loudness group and the resolution of the two targets.

#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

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

// The controls a set of targets is chosen with (the main window's, or another window's).
struct TargetControls {
    QComboBox* lufs_preset = nullptr;
    QLineEdit* lufs_input = nullptr;
    QComboBox* true_peak_preset = nullptr;
    QLineEdit* true_peak_input = nullptr;
};
// The same resolution, notes and error boxes, from `controls`, with boxes owned by `parent`.
std::optional<LoudnessTargets> resolve_loudness_targets(const TargetControls& controls, QWidget* parent);

}  // namespace loudwise::loudness
