#include "gui/relabel.h"

#include "gui/app_state.h"
#include "gui/batch/batch_window.h"
#include "gui/main_window.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/loudness/presets.h"
#include "gui/target_fields.h"
#include "gui/qt_translations.h"
#include "gui/dialogs/options_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace loudwise::i18n {

namespace {

QPointer<QWidget> options_dialog;

// Sets a widget's text by its kind.
void set_widget_text(QWidget* widget, const QString& text) {
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
}

// The label whose buddy `list` is, in the same parent.
void name_list_by_its_label(QComboBox* list) {
    if (!list || !list->parentWidget()) return;
    for (QLabel* label : list->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == list) list->setAccessibleName(without_mnemonic(label->text()));
}

void relabel_options_dialog(QWidget* dialog) {
    dialog->setWindowTitle(get_text(QStringLiteral("options_dialog_title")));
    static const std::pair<const char*, const char*> texts[] = {
        {"language_frame", "options_language_group"},
        {"ffmpeg_frame", "options_ffmpeg_path_group"},
        {"log_frame", "options_log_settings_group"},
        {"language_label", "options_language_label"},
        {"ffmpeg_path_label", "options_ffmpeg_path_label"},
        {"single_log_check", "options_log_single_entry_check"},
        {"log_size_label", "options_log_size_label"},
        {"browse_ffmpeg_button", "options_browse_button"},
        {"save_options_button", "options_save_button"},
        {"normalization_frame", "options_normalization_group"},
        {"two_pass_check", "options_two_pass_check"},
        {"verify_output_check", "options_verify_output_check"},
    };
    for (const auto& [name, key] : texts) {
        auto* widget = dialog->findChild<QWidget*>(QLatin1String(name));
        if (!widget) return;  // the widgets after a missing one keep their texts
        set_widget_text(widget, get_text(QLatin1String(key)));
    }
    if (auto* list = dialog->findChild<QComboBox*>(QStringLiteral("language_combobox"))) {
        settings::relabel_language_list(list);
        name_list_by_its_label(list);
    }
}

void relabel_main_window() {
    auto& c = app::app().controls;
    const std::pair<QWidget*, const char*> texts[] = {
        {c.file_frame_group, "file_selection_group"},
        {c.loudness_settings_frame_group, "loudness_settings_group"},
        {c.output_format_frame_group, "output_format_group"},
        {c.process_information_frame_group, "process_information_group"},
        {c.file_label, "select_audio_file_label"},
        {c.browse_button, "browse_file_button"},
        {c.play_button, "play_audio_button"},
        {c.stop_button, "stop_audio_button"},
        {c.lufs_preset_label, "lufs_preset_label"},
        {c.true_peak_preset_label, "true_peak_preset_label"},
        {c.lufs_label, "target_lufs_label_custom"},
        {c.true_peak_label, "true_peak_label"},
        {c.output_format_label, "output_format_file_format_label"},
        {c.analyze_button, "analyze_audio_button"},
        {c.start_button, "start_normalization_button"},
        {c.cancel_button, "cancel_normalization_button"},
        {c.open_folder_button, "open_output_folder_button"},
    };
    for (const auto& [widget, key] : texts) set_widget_text(widget, get_text(QLatin1String(key)));
    const auto& tables = loudness::presets();
    set_list(c.lufs_preset_combobox, tables.lufs_names);
    set_list(c.true_peak_preset_combobox, tables.true_peak_names);
    // A shown custom-value field keeps what the user typed.
    loudness::update_lufs_entry_state(loudness::CustomText::Keep);
    loudness::update_true_peak_entry_state(loudness::CustomText::Keep);
    c.progressbar->setAccessibleName(get_text(QStringLiteral("progress_accessible_name")));
    // A list reads its current entry as its name: it is given its label's instead.
    for (QComboBox* list : {c.lufs_preset_combobox, c.true_peak_preset_combobox, c.output_format_combobox})
        name_list_by_its_label(list);
    c.process_info_field->setAccessibleName(without_mnemonic(get_text(QStringLiteral("process_information_group"))));
}

}  // namespace

void set_list(QComboBox* list, const QStringList& names) {
    const QString selected = list->currentText();
    list->clear();
    list->addItems(names);
    const int index = names.indexOf(selected);
    list->setCurrentIndex(index >= 0 ? index : 0);
}

void register_options_dialog(QWidget* dialog) { options_dialog = dialog; }

void unregister_options_dialog(QWidget* dialog) {
    if (options_dialog == dialog) options_dialog = nullptr;
}

QWidget* open_options_dialog() { return options_dialog; }

void apply_language(const QString& dialog_type) {
    QMainWindow* window = app::app().window;
    if (!window) return;
    window->setWindowTitle(app::window_title());
    app::build_menu_bar();
    if (dialog_type == QLatin1String("options")) {
        if (options_dialog) relabel_options_dialog(options_dialog);
    } else if (dialog_type == QLatin1String("main")) {
        relabel_main_window();
        if (app::BatchWindow* batch = app::batch_window()) batch->relabel();
    }
}

void update_language_selection(const QString& language_code) {
    // The presets are kept by what they stand for, since their names change with the language.
    const loudness::TargetSelection selection = loudness::current_target_selection();
    app::BatchWindow* batch = app::batch_window();
    const std::optional<loudness::TargetSelection> batch_selection =
        batch ? std::optional(batch->target_selection()) : std::nullopt;
    current_language() = language_code;
    load_language(language_code);
    app::load_qt_translations(language_code);
    apply_language(QStringLiteral("options"));
    apply_language(QStringLiteral("main"));
    loudness::select_targets(selection);
    if (batch && batch_selection) batch->select_targets(*batch_selection);
    loudness::update_lufs_entry_state(loudness::CustomText::Keep);
    loudness::update_true_peak_entry_state(loudness::CustomText::Keep);
}

}  // namespace loudwise::i18n
