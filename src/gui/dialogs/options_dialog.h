#pragma once
// The Options dialog: language, tool folder, log settings and the normalisation choices. A modal
// child of the window that opens it, which follows what it asks through its signals: a language
// chosen in its list (switched at once), and the settings saved (re-label with them).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace loudwise::settings {
class Config;
}

namespace loudwise::gui {

// Used only to centre the dialog on the main window; the dialog takes the size of its content.
inline constexpr int DIALOG_WIDTH_OPTIONS = 450;
inline constexpr int DIALOG_HEIGHT_OPTIONS = 220;
// Padding inside the groups.
inline constexpr int DIALOG_PADX_OPTIONS = 10;
inline constexpr int DIALOG_PADY_OPTIONS = 5;
// Widths in characters.
inline constexpr int OPTIONS_LANGUAGE_LIST_WIDTH = 20;
inline constexpr int OPTIONS_FOLDER_FIELD_WIDTH = 50;
inline constexpr int OPTIONS_SIZE_FIELD_WIDTH = 10;
// How long the "-version" probe of the tool may take before it is killed and the folder rejected.
inline constexpr int OPTIONS_PROBE_TIMEOUT_MS = 10000;

class OptionsDialog final : public QDialog {
    Q_OBJECT
public:
    // `config` is read for the fields and written by Save; it must outlive the dialog.
    OptionsDialog(QWidget* parent, settings::Config& config);

    // As large as its content, centred on `window` by the nominal dialog size, and kept on the screen.
    void place_on(const QWidget* window);

    // The Browse button: a chosen folder replaces the folder field's text.
    void browse_ffmpeg_path();
    // The Save button: checks the tool folder and the size, stores the settings, writes options.ini,
    // has the opener re-label (saved) and closes. Each rejected input shows an error box and keeps it open.
    void save_and_close_options();

signals:
    // The language list's choice (also of the entry already shown): the live switch.
    void language_chosen(const QString& language_code);
    // The settings are stored and written; the dialog closes right after.
    void saved();

private:
    // Runs the "-version" probe of `program` on a thread of its own and keeps the dialog responsive meanwhile.
    bool tool_answers_probe(const QString& program);

    settings::Config& config_;
    QComboBox* language_list_ = nullptr;
    QLineEdit* folder_input_ = nullptr;
    QLineEdit* size_input_ = nullptr;
    QCheckBox* single_check_ = nullptr;
    QCheckBox* two_pass_check_ = nullptr;
    QCheckBox* verify_check_ = nullptr;
    // The folder field's text when the dialog opened: Save with it unchanged leaves the tool folder alone.
    QString initial_folder_;
    bool probing_ = false;  // a probe runs: Save waits for it and is not started again
};

// Sets the dialog's title and the texts of its widgets, found by their names, in a fixed order; the
// widgets after one that is missing keep their texts.
void relabel_options_dialog(QWidget* dialog);

// Gives each entry of the language list its text: the code, and the language's name when the
// catalogue has one ("de_DE – Deutsch"); each entry holds its code as data.
void relabel_language_list(QComboBox* list);

// The check box's toggle: a checked box (single-entry log) disables the size field, keeping its text.
void update_log_size_state(bool check_variable, QLineEdit* size_input_field);

}  // namespace loudwise::gui
