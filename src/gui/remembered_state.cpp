#include "gui/remembered_state.h"

#include "gui/app_state.h"
#include "gui/target_fields.h"
#include "core/settings/ui_state.h"

#include <QComboBox>
#include <QLineEdit>

namespace loudwise::app {

namespace {

settings::UiState& state() {
    static settings::UiState remembered;
    return remembered;
}

QString state_file() { return settings::ui_state_path(config().file_name()); }

}  // namespace

void restore_remembered_state() {
    auto& c = app().controls;
    settings::UiState& s = state();
    s = settings::read_ui_state(state_file());
    loudness::select_targets({s.lufs_preset, s.true_peak_preset});
    if (!s.lufs_custom.isEmpty()) c.lufs_input->setText(s.lufs_custom);
    if (!s.true_peak_custom.isEmpty()) c.true_peak_input->setText(s.true_peak_custom);
    loudness::update_lufs_entry_state(loudness::CustomText::Keep);
    loudness::update_true_peak_entry_state(loudness::CustomText::Keep);
    const int format = c.output_format_combobox->findText(s.output_format, Qt::MatchExactly | Qt::MatchCaseSensitive);
    c.output_format_combobox->setCurrentIndex(format >= 0 ? format : 0);
}

void save_remembered_state() {
    auto& c = app().controls;
    if (!app().config || !c.output_format_combobox) return;
    settings::UiState& s = state();
    const loudness::TargetSelection targets = loudness::current_target_selection();
    s.lufs_preset = targets.lufs;
    s.true_peak_preset = targets.true_peak;
    s.lufs_custom = c.lufs_input->text();
    s.true_peak_custom = c.true_peak_input->text();
    s.output_format = c.output_format_combobox->currentText();
    // A state that cannot be written is only not remembered: nothing depends on it.
    settings::write_ui_state(state_file(), s);
}

QString remembered_browse_folder() { return state().browse_folder; }

void remember_browse_folder(const QString& folder) {
    state().browse_folder = folder;
    save_remembered_state();
}

}  // namespace loudwise::app
