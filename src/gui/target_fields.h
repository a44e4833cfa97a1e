#pragma once
// The custom-value fields of the loudness group and the resolution of the two targets.

#include "core/loudness/presets.h"
#include "core/loudness/targets.h"

#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace loudwise::loudness {

// What showing a custom-value field does with its text: the user's choice of the custom entry puts
// the default in; a re-labelling or a restored state keeps what the field holds.
enum class CustomText { Reset, Keep };

// Show or hide the custom-value field that belongs to the current preset selection.
void update_lufs_entry_state(CustomText text = CustomText::Reset);
void update_true_peak_entry_state(CustomText text = CustomText::Reset);

// The two preset selections in terms that survive a change of language (see PresetChoice).
struct TargetSelection {
    PresetChoice lufs;
    PresetChoice true_peak;
};
TargetSelection current_target_selection();
// Selects the presets that stand for `selection` in the active tables; one that is not there
// selects the list's first (default) entry. The custom-value fields are not updated here.
void select_targets(const TargetSelection& selection);
// The same for any pair of preset lists (the batch window has its own).
TargetSelection target_selection_of(const QComboBox* lufs_list, const QComboBox* true_peak_list);
void select_targets_in(QComboBox* lufs_list, QComboBox* true_peak_list, const TargetSelection& selection);

struct LoudnessTargets {
    TargetValue lufs;
    TargetValue true_peak;
};
// The two targets, or nothing after an error box (Start then ends).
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
