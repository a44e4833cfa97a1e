#pragma once
// Keeping windows on the usable part of the screen (without panels and docks): a window or dialog
// whose computed place or size would put part of it off the screen, as on a small or scaled screen,
// is moved onto it and, where it is larger than the screen, shrunk to fit.

#include <QMargins>
#include <QScrollArea>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace loudwise::gui {

// A frameless scroll area for a window's whole content: it asks for the size its content needs
// (a plain QScrollArea caps its size hint), so it scrolls only when the screen is too small for it,
// and it takes no keyboard focus of its own.
class ContentScrollArea final : public QScrollArea {
public:
    explicit ContentScrollArea(QWidget* parent);
    QSize sizeHint() const override;
};

// The frame rectangle (window with its decoration) moved and shrunk into `available`: no larger
// than `available`, then moved so that no edge is outside it, the top-left corner winning when it
// cannot be avoided (the title bar and the menus stay reachable).
QRect fitted_frame(const QRect& frame, const QRect& available);

// Lowers minimum sizes so a window's content fits: called with the room (the largest inner size the
// window may take) before the window is fitted into it.
using MakeRoom = std::function<void(QSize room)>;

// The part of the screen of `window` that windows may use (the desktop seam's available_geometry).
using UsableArea = std::function<QRect(const QWidget* window)>;

// Fits `window` (a top-level widget) onto its screen's usable area each time it is shown, and once
// more when the window manager has given it its frame.
void keep_on_screen(QWidget* window, UsableArea usable_area, MakeRoom make_room = {});

// Fits `window` now (what keep_on_screen does on each show).
void fit_on_screen(QWidget* window, const UsableArea& usable_area, const MakeRoom& make_room = {});

}  // namespace loudwise::gui
