#pragma once
// Grid placement with per-control padding and sticky sides: each placed control sits in a small
// wrapper layout whose margins are its outer padding, inside the cell of a QGridLayout.

class QGridLayout;
class QWidget;

namespace loudwise::gui {

enum Sticky : unsigned { STICK_NONE = 0, STICK_N = 1, STICK_S = 2, STICK_E = 4, STICK_W = 8,
                         STICK_EW = STICK_E | STICK_W, STICK_NS = STICK_N | STICK_S,
                         STICK_ALL = STICK_N | STICK_S | STICK_E | STICK_W };

struct Pad {
    int before = 0;
    int after = 0;
};
inline Pad pad(int both) { return {both, both}; }
inline Pad pad(int before, int after) { return {before, after}; }

struct Cell {
    int row = 0;
    int column = 0;
    int row_span = 1;
    int column_span = 1;
};

// Places `widget` in the cell (showing it); a widget placed before is moved to the new cell.
void grid_place(QGridLayout* grid, QWidget* widget, Cell cell, unsigned sticky, Pad padx = {}, Pad pady = {});
// Takes `widget` out of the layout and hides it; it keeps its text and state.
void grid_forget(QGridLayout* grid, QWidget* widget);
// Whether `widget` is placed in `grid` now.
bool grid_is_placed(QGridLayout* grid, const QWidget* widget);

}  // namespace loudwise::gui
