#pragma once
// What the window remembers between runs besides the settings: the last folder of the file chooser,
// the last targets and the output format. Kept in a small file of its own beside options.ini, which
// only the Options dialog's Save writes. A missing or damaged file means the defaults.

#include "core/loudness/presets.h"

#include <QString>

namespace loudwise::settings {

inline const QString UI_STATE_FILE_NAME = QStringLiteral("state.json");
// A state file larger than this is not ours (or is damaged): it is not read.
inline constexpr qint64 UI_STATE_MAX_FILE_BYTES = 64 * 1024;
// Longer texts are dropped when read, so a damaged file cannot fill a field with junk.
inline constexpr qsizetype UI_STATE_MAX_TEXT_LENGTH = 4096;

struct UiState {
    QString browse_folder;              // empty: the chooser's own default
    loudness::PresetChoice lufs_preset;       // empty value: the default preset
    QString lufs_custom;                // the custom LUFS field's text; empty: its default
    loudness::PresetChoice true_peak_preset;
    QString true_peak_custom;
    QString output_format;              // empty: the first format
    bool graph_window_shown = false;    // the loudness graph's window was open when last seen
    bool operator==(const UiState&) const = default;
};

// The state file beside the settings file `settings_file_name`.
QString ui_state_path(const QString& settings_file_name);

// Reads the state; every value that is missing, of the wrong kind or too long is left at its default,
// and a file that is missing, too large or no JSON object gives the defaults altogether.
UiState read_ui_state(const QString& path);
UiState parse_ui_state(const QByteArray& bytes);

// Writes the state through a temporary file renamed over the old one. False when that failed.
bool write_ui_state(const QString& path, const UiState& state);
QByteArray render_ui_state(const UiState& state);

}  // namespace loudwise::settings
