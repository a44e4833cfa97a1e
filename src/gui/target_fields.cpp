#include "gui/target_fields.h"

#include "gui/app_state.h"
#include "gui/grid.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"
#include "core/loudness/targets.h"
#include "gui/desktop.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

namespace loudwise::loudness {

using app::grid_forget;
using app::grid_place;
using app::pad;
using i18n::get_text;

void update_lufs_entry_state(CustomText text) {
    auto& c = app::app().controls;
    if (c.lufs_preset_combobox->currentText() == get_text(QStringLiteral("lufs_preset_custom"))) {
        c.lufs_label->setText(get_text(QStringLiteral("target_lufs_label_custom_short")));
        grid_place(c.loudness_grid, c.lufs_label, {2, 0}, app::STICK_W, pad(0, app::GUI_LABEL_PADX),
                   pad(app::GUI_LABEL_PADY, app::GUI_PADY));
        grid_place(c.loudness_grid, c.lufs_input, {2, 1}, app::STICK_W, pad(0, app::GUI_PADX),
                   pad(app::GUI_LABEL_PADY, app::GUI_PADY));
        c.lufs_input->setEnabled(true);
        if (text == CustomText::Reset) c.lufs_input->setText(LUFS_TARGET_LIMITS.default_target.text);
    } else {
        c.lufs_label->setText(get_text(QStringLiteral("target_lufs_label_custom")));
        grid_forget(c.loudness_grid, c.lufs_label);
        grid_forget(c.loudness_grid, c.lufs_input);
        c.lufs_input->setEnabled(false);
    }
}

void update_true_peak_entry_state(CustomText text) {
    auto& c = app::app().controls;
    if (c.true_peak_preset_combobox->currentText() == get_text(QStringLiteral("true_peak_preset_custom"))) {
        c.true_peak_label->setText(get_text(QStringLiteral("true_peak_label")));
        grid_place(c.loudness_grid, c.true_peak_label, {2, 2}, app::STICK_W,
                   pad(2 * app::GUI_LABEL_PADX, app::GUI_LABEL_PADX), pad(app::GUI_LABEL_PADY, 0));
        grid_place(c.loudness_grid, c.true_peak_input, {2, 3}, app::STICK_W, pad(0, app::GUI_PADX),
                   pad(app::GUI_LABEL_PADY, 0));
        c.true_peak_input->setEnabled(true);
        if (text == CustomText::Reset) c.true_peak_input->setText(TRUE_PEAK_TARGET_LIMITS.default_target.text);
    } else {
        grid_forget(c.loudness_grid, c.true_peak_label);
        grid_forget(c.loudness_grid, c.true_peak_input);
        c.true_peak_input->setEnabled(false);
    }
}

TargetSelection target_selection_of(const QComboBox* lufs_list, const QComboBox* true_peak_list) {
    const auto& tables = presets();
    return {preset_choice(tables.lufs, tables.lufs_names, lufs_list->currentText()),
            preset_choice(tables.true_peak, tables.true_peak_names, true_peak_list->currentText())};
}

TargetSelection current_target_selection() {
    const auto& c = app::app().controls;
    return target_selection_of(c.lufs_preset_combobox, c.true_peak_preset_combobox);
}

namespace {

void select_name(QComboBox* list, const QString& name) {
    const int index = name.isEmpty() ? -1 : list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    list->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

void select_targets_in(QComboBox* lufs_list, QComboBox* true_peak_list, const TargetSelection& selection) {
    const auto& tables = presets();
    select_name(lufs_list, preset_name_for(tables.lufs, tables.lufs_names, selection.lufs));
    select_name(true_peak_list, preset_name_for(tables.true_peak, tables.true_peak_names, selection.true_peak));
}

void select_targets(const TargetSelection& selection) {
    auto& c = app::app().controls;
    select_targets_in(c.lufs_preset_combobox, c.true_peak_preset_combobox, selection);
}

std::optional<LoudnessTargets> resolve_loudness_targets() {
    auto& a = app::app();
    auto& c = a.controls;
    return resolve_loudness_targets(
        {c.lufs_preset_combobox, c.lufs_input, c.true_peak_preset_combobox, c.true_peak_input}, a.window);
}

std::optional<LoudnessTargets> resolve_loudness_targets(const TargetControls& c, QWidget* parent) {
    using Kind = TargetResolution::Kind;
    const auto& tables = presets();
    // LUFS first: its note is closed, or its error ends Start, before true peak is looked at.
    const TargetResolution lufs =
        resolve_target(c.lufs_preset->currentText(), get_text(QStringLiteral("lufs_preset_custom")),
                       c.lufs_input->text(), tables.lufs, LUFS_TARGET_LIMITS);
    if (lufs.kind == Kind::Refused) {
        platform::desktop().show_error(parent, get_text(QStringLiteral("normalization_invalid_lufs_error_title")),
                                       get_text(QStringLiteral("normalization_invalid_lufs_error_message")));
        return std::nullopt;
    }
    if (lufs.kind == Kind::Defaulted)
        platform::desktop().show_info(parent, get_text(QStringLiteral("normalization_custom_lufs_note_title")),
                                      get_text(QStringLiteral("normalization_custom_lufs_note_message")));

    const TargetResolution true_peak = resolve_target(
        c.true_peak_preset->currentText(), get_text(QStringLiteral("true_peak_preset_custom")),
        c.true_peak_input->text(), tables.true_peak, TRUE_PEAK_TARGET_LIMITS);
    if (true_peak.kind == Kind::Refused) {
        platform::desktop().show_error(parent, get_text(QStringLiteral("normalization_invalid_tp_error_title")),
                                       get_text(QStringLiteral("normalization_invalid_tp_error_message")));
        return std::nullopt;
    }
    if (true_peak.kind == Kind::Defaulted)
        platform::desktop().show_info(parent, get_text(QStringLiteral("normalization_custom_tp_note_title")),
                                      get_text(QStringLiteral("normalization_custom_tp_note_message")));
    return LoudnessTargets{lufs.target, true_peak.target};
}

}  // namespace loudwise::loudness
