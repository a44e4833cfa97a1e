#pragma once
// The About dialog and the update page.

#include <QPoint>
#include <QSize>

class QWidget;

namespace loudwise::gui {

// Used only to place the dialog; it takes the size of its content.
inline constexpr int DIALOG_WIDTH_INFO = 450;
inline constexpr int DIALOG_HEIGHT_INFO = 420;
inline constexpr int DIALOG_VERTICAL_OFFSET_INFO = -100;
inline constexpr int INFO_TITLE_FONT_SIZE = 11;

// Top-left corner of the dialog on a screen of this size, halves rounded down; may lie above the screen.
QPoint info_box_origin(const QSize& screen);

// Shows the About dialog as a modal child of `parent` and returns when it has been closed.
void show_info_box(QWidget* parent);
// Opens the update page in the default browser; nothing else (no version check, no network access).
void check_for_updates();

}  // namespace loudwise::gui
