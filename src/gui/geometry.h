#pragma once
// Window placement arithmetic shared by the main window and the dialogs.

#include <QPoint>

namespace loudwise::gui {

// Division rounded down (towards minus infinity), also for negative values.
constexpr int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Top-left corner that centres a box of inner_w x inner_h in an area of outer_w x outer_h at (left, top).
constexpr QPoint centred_origin(int left, int top, int outer_w, int outer_h, int inner_w, int inner_h) {
    return QPoint(left + floor_div(outer_w - inner_w, 2), top + floor_div(outer_h - inner_h, 2));
}

}  // namespace loudwise::gui
