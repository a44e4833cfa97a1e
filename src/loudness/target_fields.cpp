#include "loudness/target_fields.h"

#include "app/app_state.h"
#include "app/grid.h"
#include "i18n/catalogue.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace loudwise::loudness {

using app::grid_forget;
using app::grid_place;
using app::pad;
using i18n::get_text;

void update_lufs_entry_state() {
    auto& c = app::app().controls;
    if (c.lufs_preset_combobox->currentText() == get_text(QStringLiteral("lufs_preset_custom"))) {
        c.lufs_label->setText(get_text(QStringLiteral("target_lufs_label_custom_short")));
        grid_place(c.loudness_grid, c.lufs_label, {2, 0}, app::STICK_W, pad(0, app::GUI_LABEL_PADX),
                   pad(app::GUI_LABEL_PADY, app::GUI_PADY));
        grid_place(c.loudness_grid, c.lufs_input, {2, 1}, app::STICK_W, pad(0, app::GUI_PADX),
                   pad(app::GUI_LABEL_PADY, app::GUI_PADY));
        c.lufs_input->setEnabled(true);
        c.lufs_input->setText(QStringLiteral("-14"));
    } else {
        c.lufs_label->setText(get_text(QStringLiteral("target_lufs_label_custom")));
        grid_forget(c.loudness_grid, c.lufs_label);
        grid_forget(c.loudness_grid, c.lufs_input);
        c.lufs_input->setEnabled(false);
    }
}

void update_true_peak_entry_state() {
    auto& c = app::app().controls;
    if (c.true_peak_preset_combobox->currentText() == get_text(QStringLiteral("true_peak_preset_custom"))) {
        c.true_peak_label->setText(get_text(QStringLiteral("true_peak_label")));
        grid_place(c.loudness_grid, c.true_peak_label, {2, 2}, app::STICK_W,
                   pad(2 * app::GUI_LABEL_PADX, app::GUI_LABEL_PADX), pad(app::GUI_LABEL_PADY, 0));
        grid_place(c.loudness_grid, c.true_peak_input, {2, 3}, app::STICK_W, pad(0, app::GUI_PADX),
                   pad(app::GUI_LABEL_PADY, 0));
        c.true_peak_input->setEnabled(true);
        c.true_peak_input->setText(QStringLiteral("-1"));
    } else {
        grid_forget(c.loudness_grid, c.true_peak_label);
        grid_forget(c.loudness_grid, c.true_peak_input);
        c.true_peak_input->setEnabled(false);
    }
}

// Placeholder until the custom-value parsing lands: presets only.
std::optional<LoudnessTargets> resolve_loudness_targets() { return std::nullopt; }

}  // namespace loudwise::loudness
