#include "gui/target_fields.h"

#include "core/i18n/catalogue.h"
#include "gui/desktop.h"
#include "gui/grid.h"
#include "gui/main_controls.h"
#include "gui/relabel.h"
#include "gui/style.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace loudwise::gui {

using i18n::get_text;
using loudness::TargetResolution;

TargetSelection target_selection_of(const QComboBox* lufs_list, const QComboBox* true_peak_list) {
    const auto& tables = loudness::presets();
    return {loudness::preset_choice(tables.lufs, tables.lufs_names, lufs_list->currentText()),
            loudness::preset_choice(tables.true_peak, tables.true_peak_names, true_peak_list->currentText())};
}

namespace {

void select_name(QComboBox* list, const QString& name) {
    const int index = name.isEmpty() ? -1 : list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    list->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

void select_targets_in(QComboBox* lufs_list, QComboBox* true_peak_list, const TargetSelection& selection) {
    const auto& tables = loudness::presets();
    select_name(lufs_list, loudness::preset_name_for(tables.lufs, tables.lufs_names, selection.lufs));
    select_name(true_peak_list,
                loudness::preset_name_for(tables.true_peak, tables.true_peak_names, selection.true_peak));
}

namespace {

TargetResolution lufs_resolution(const TargetControls& c) {
    return loudness::resolve_target(c.lufs_preset->currentText(), get_text(QStringLiteral("lufs_preset_custom")),
                                    c.lufs_input->text(), loudness::presets().lufs, loudness::LUFS_TARGET_LIMITS);
}

TargetResolution true_peak_resolution(const TargetControls& c) {
    return loudness::resolve_target(c.true_peak_preset->currentText(),
                                    get_text(QStringLiteral("true_peak_preset_custom")), c.true_peak_input->text(),
                                    loudness::presets().true_peak, loudness::TRUE_PEAK_TARGET_LIMITS);
}

}  // namespace

std::optional<LoudnessTargets> chosen_targets(const TargetControls& c) {
    const TargetResolution lufs = lufs_resolution(c), true_peak = true_peak_resolution(c);
    if (lufs.kind == TargetResolution::Kind::Refused || true_peak.kind == TargetResolution::Kind::Refused)
        return std::nullopt;
    return LoudnessTargets{lufs.target, true_peak.target};
}

std::optional<LoudnessTargets> resolve_loudness_targets(const TargetControls& c, QWidget* parent) {
    using Kind = TargetResolution::Kind;
    const TargetResolution lufs = lufs_resolution(c);
    if (lufs.kind == Kind::Refused) {
        gui::desktop().show_error(parent, get_text(QStringLiteral("normalization_invalid_lufs_error_title")),
                                       get_text(QStringLiteral("normalization_invalid_lufs_error_message")));
        return std::nullopt;
    }
    if (lufs.kind == Kind::Defaulted)
        gui::desktop().show_info(parent, get_text(QStringLiteral("normalization_custom_lufs_note_title")),
                                      get_text(QStringLiteral("normalization_custom_lufs_note_message")));

    const TargetResolution true_peak = true_peak_resolution(c);
    if (true_peak.kind == Kind::Refused) {
        gui::desktop().show_error(parent, get_text(QStringLiteral("normalization_invalid_tp_error_title")),
                                       get_text(QStringLiteral("normalization_invalid_tp_error_message")));
        return std::nullopt;
    }
    if (true_peak.kind == Kind::Defaulted)
        gui::desktop().show_info(parent, get_text(QStringLiteral("normalization_custom_tp_note_title")),
                                      get_text(QStringLiteral("normalization_custom_tp_note_message")));
    return LoudnessTargets{lufs.target, true_peak.target};
}

TargetFields::TargetFields(MainControls& controls) : c_(controls) {}

void TargetFields::update_lufs_entry_state(CustomText text) {
    if (c_.lufs_preset_combobox->currentText() == get_text(QStringLiteral("lufs_preset_custom"))) {
        c_.lufs_label->setText(get_text(QStringLiteral("target_lufs_label_custom_short")));
        grid_place(c_.loudness_grid, c_.lufs_label, {2, 0}, STICK_W, pad(0, GUI_LABEL_PADX),
                   pad(GUI_LABEL_PADY, GUI_PADY));
        grid_place(c_.loudness_grid, c_.lufs_input, {2, 1}, STICK_W, pad(0, GUI_PADX), pad(GUI_LABEL_PADY, GUI_PADY));
        c_.lufs_input->setEnabled(true);
        if (text == CustomText::Reset) c_.lufs_input->setText(loudness::LUFS_TARGET_LIMITS.default_target.text);
    } else {
        c_.lufs_label->setText(get_text(QStringLiteral("target_lufs_label_custom")));
        grid_forget(c_.loudness_grid, c_.lufs_label);
        grid_forget(c_.loudness_grid, c_.lufs_input);
        c_.lufs_input->setEnabled(false);
    }
}

void TargetFields::update_true_peak_entry_state(CustomText text) {
    if (c_.true_peak_preset_combobox->currentText() == get_text(QStringLiteral("true_peak_preset_custom"))) {
        c_.true_peak_label->setText(get_text(QStringLiteral("true_peak_label")));
        grid_place(c_.loudness_grid, c_.true_peak_label, {2, 2}, STICK_W, pad(2 * GUI_LABEL_PADX, GUI_LABEL_PADX),
                   pad(GUI_LABEL_PADY, 0));
        grid_place(c_.loudness_grid, c_.true_peak_input, {2, 3}, STICK_W, pad(0, GUI_PADX), pad(GUI_LABEL_PADY, 0));
        c_.true_peak_input->setEnabled(true);
        if (text == CustomText::Reset)
            c_.true_peak_input->setText(loudness::TRUE_PEAK_TARGET_LIMITS.default_target.text);
    } else {
        grid_forget(c_.loudness_grid, c_.true_peak_label);
        grid_forget(c_.loudness_grid, c_.true_peak_input);
        c_.true_peak_input->setEnabled(false);
    }
}

TargetSelection TargetFields::current_target_selection() const {
    return target_selection_of(c_.lufs_preset_combobox, c_.true_peak_preset_combobox);
}

void TargetFields::select_targets(const TargetSelection& selection) {
    select_targets_in(c_.lufs_preset_combobox, c_.true_peak_preset_combobox, selection);
}

void TargetFields::relabel() {
    const auto& tables = loudness::presets();
    set_list(c_.lufs_preset_combobox, tables.lufs_names);
    set_list(c_.true_peak_preset_combobox, tables.true_peak_names);
    // A shown custom-value field keeps what the user typed.
    update_lufs_entry_state(CustomText::Keep);
    update_true_peak_entry_state(CustomText::Keep);
}

std::optional<LoudnessTargets> TargetFields::chosen_targets() const {
    return gui::chosen_targets({c_.lufs_preset_combobox, c_.lufs_input, c_.true_peak_preset_combobox, c_.true_peak_input});
}

std::optional<LoudnessTargets> TargetFields::resolve_loudness_targets(QWidget* parent) const {
    return gui::resolve_loudness_targets(
        {c_.lufs_preset_combobox, c_.lufs_input, c_.true_peak_preset_combobox, c_.true_peak_input}, parent);
}

}  // namespace loudwise::gui
