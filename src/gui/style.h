#pragma once
// The layout and style constants of the windows and dialogs: distances in pixels, widths of fields,
// lists and the panel in characters of the font, heights in lines of text.

#include <QString>

namespace loudwise::gui {

inline constexpr int GUI_PADX = 15;
inline constexpr int GUI_PADY = 8;
inline constexpr int GUI_LABEL_PADX = 3;
inline constexpr int GUI_LABEL_PADY = 3;
inline constexpr int GUI_BUTTON_PADX = 5;
inline constexpr int GUI_ENTRY_WIDTH_FILE = 58;
inline constexpr int GUI_ENTRY_WIDTH_LUFS_TP = 10;
inline constexpr int GUI_COMBOBOX_WIDTH_LUFS_PRESET = 28;
inline constexpr int GUI_COMBOBOX_WIDTH_TP_PRESET = 30;
inline constexpr int GUI_PROCESS_INFO_HEIGHT = 6;
inline constexpr int GUI_PROCESS_INFO_WIDTH = 60;
// The panel keeps its latest lines only, each cut to a length that lays out at once; the whole
// text of a tool's output goes to the log and to the details of a message box.
inline constexpr int PANEL_MAX_LINES = 5000;
inline constexpr int PANEL_MAX_LINE_CHARS = 1000;
inline constexpr int MAIN_WINDOW_WIDTH = 890;
inline constexpr int MAIN_WINDOW_HEIGHT = 630;
inline const QString STYLE_THEME_NAME = QStringLiteral("Fusion");
inline const QString PROCESS_INFO_BACKGROUND_COLOR = QStringLiteral("lightgrey");
inline const QString background_color = QStringLiteral("#e0e0e0");
inline const QString separator_color = QStringLiteral("#cccccc");
inline const QString DEFAULT_FONT_FAMILY = QStringLiteral("Helvetica");
inline constexpr int DEFAULT_FONT_SIZE = 9;

}  // namespace loudwise::gui
