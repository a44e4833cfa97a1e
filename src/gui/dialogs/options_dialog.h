#pragma once
// The Options dialog: language, tool folder, log settings and the normalisation choices. A modal child of the main window;
// while it is open it is reachable through i18n::open_options_dialog().

class QComboBox;
class QLineEdit;

namespace loudwise::settings {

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

// Builds the dialog, runs it modally and returns when it has been closed.
void show_options_dialog();

// Gives each entry of the language list its text: the code, and the language's name when the
// catalogue has one ("de_DE – Deutsch"); each entry holds its code as data.
void relabel_language_list(QComboBox* list);

// The check box's toggle: a checked box (single-entry log) disables the size field, keeping its text.
void update_log_size_state(bool check_variable, QLineEdit* size_input_field);

// The Browse button of the open dialog: a chosen folder replaces the folder field's text.
void browse_ffmpeg_path();

// The Save button of the open dialog: checks the tool folder and the size, stores the settings,
// writes options.ini, re-labels and closes. Each rejected input shows an error box and keeps it open.
void save_and_close_options();

}  // namespace loudwise::settings
