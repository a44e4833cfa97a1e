#include "gui/remembered_state.h"

#include "core/settings/config.h"
#include "gui/main_controls.h"
#include "gui/target_fields.h"

#include <QComboBox>
#include <QLineEdit>

namespace loudwise::gui {

RememberedState::RememberedState(const settings::Config& config, MainControls& controls, TargetFields& targets)
    : config_(config), c_(controls), targets_(targets) {}

QString RememberedState::state_file() const { return settings::ui_state_path(config_.file_name()); }

void RememberedState::restore() {
    state_ = settings::read_ui_state(state_file());
    targets_.select_targets({state_.lufs_preset, state_.true_peak_preset});
    if (!state_.lufs_custom.isEmpty()) c_.lufs_input->setText(state_.lufs_custom);
    if (!state_.true_peak_custom.isEmpty()) c_.true_peak_input->setText(state_.true_peak_custom);
    targets_.update_lufs_entry_state(CustomText::Keep);
    targets_.update_true_peak_entry_state(CustomText::Keep);
    const int format =
        c_.output_format_combobox->findText(state_.output_format, Qt::MatchExactly | Qt::MatchCaseSensitive);
    c_.output_format_combobox->setCurrentIndex(format >= 0 ? format : 0);
}

void RememberedState::save() {
    const TargetSelection targets = targets_.current_target_selection();
    state_.lufs_preset = targets.lufs;
    state_.true_peak_preset = targets.true_peak;
    state_.lufs_custom = c_.lufs_input->text();
    state_.true_peak_custom = c_.true_peak_input->text();
    state_.output_format = c_.output_format_combobox->currentText();
    // A state that cannot be written is only not remembered: nothing depends on it.
    settings::write_ui_state(state_file(), state_);
}

void RememberedState::remember_browse_folder(const QString& folder) {
    state_.browse_folder = folder;
    save();
}

void RememberedState::remember_graph_window_shown(bool shown) {
    if (state_.graph_window_shown == shown) return;
    state_.graph_window_shown = shown;
    save();
}

}  // namespace loudwise::gui
