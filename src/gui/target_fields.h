#pragma once
// The two targets as a window chooses them: a preset list and a custom-value field for each, the
// resolution of the choice into the two targets, and the choice in terms that survive a change of
// language. TargetFields is the main window's loudness group, whose custom-value fields are shown
// and hidden in row 2 of its grid.

#include "core/loudness/presets.h"
#include "core/loudness/targets.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace loudwise::gui {

struct MainControls;

// What showing a custom-value field does with its text: the user's choice of the custom entry puts
// the default in; a re-labelling or a restored state keeps what the field holds.
enum class CustomText { Reset, Keep };

// The two preset selections in terms that survive a change of language (see PresetChoice).
struct TargetSelection {
    loudness::PresetChoice lufs;
    loudness::PresetChoice true_peak;
};
// The selection of a pair of preset lists, and selecting the presets that stand for `selection` in
// the active tables; one that is not there selects the list's first (default) entry.
TargetSelection target_selection_of(const QComboBox* lufs_list, const QComboBox* true_peak_list);
void select_targets_in(QComboBox* lufs_list, QComboBox* true_peak_list, const TargetSelection& selection);

struct LoudnessTargets {
    loudness::TargetValue lufs;
    loudness::TargetValue true_peak;
};

// The controls a set of targets is chosen with (the main window's, or another window's).
struct TargetControls {
    QComboBox* lufs_preset = nullptr;
    QLineEdit* lufs_input = nullptr;
    QComboBox* true_peak_preset = nullptr;
    QLineEdit* true_peak_input = nullptr;
};
// The two targets, or nothing after an error box owned by `parent` (Start then ends). LUFS first: its
// note is closed, or its error ends the resolution, before true peak is looked at.
std::optional<LoudnessTargets> resolve_loudness_targets(const TargetControls& controls, QWidget* parent);
// The two targets as the controls stand, without a box (the target line of an analysis's picture):
// nothing when a custom value is refused, the default for an empty custom field.
std::optional<LoudnessTargets> chosen_targets(const TargetControls& controls);

class TargetFields {
public:
    explicit TargetFields(MainControls& controls);

    // Show or hide the custom-value field that belongs to the current preset selection.
    void update_lufs_entry_state(CustomText text = CustomText::Reset);
    void update_true_peak_entry_state(CustomText text = CustomText::Reset);

    TargetSelection current_target_selection() const;
    // The custom-value fields are not updated here.
    void select_targets(const TargetSelection& selection);

    // The preset lists refilled with the active tables' names (keeping a selection still there),
    // and the custom-value fields shown or hidden, keeping what they hold.
    void relabel();

    // The main window's choice, with boxes owned by `parent`; and without boxes (chosen_targets).
    std::optional<LoudnessTargets> resolve_loudness_targets(QWidget* parent) const;
    std::optional<LoudnessTargets> chosen_targets() const;

private:
    MainControls& c_;
};

}  // namespace loudwise::gui
