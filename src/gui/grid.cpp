#include "gui/grid.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace loudwise::gui {

namespace {

Qt::Alignment alignment_for(unsigned sticky) {
    Qt::Alignment a;
    const bool e = sticky & STICK_E, w = sticky & STICK_W, n = sticky & STICK_N, s = sticky & STICK_S;
    if (!(e && w)) a |= e ? Qt::AlignRight : w ? Qt::AlignLeft : Qt::AlignHCenter;
    if (!(n && s)) a |= n ? Qt::AlignTop : s ? Qt::AlignBottom : Qt::AlignVCenter;
    return a;
}

// Index of the wrapper layout in `grid` that holds `widget`, or -1.
int wrapper_index(QGridLayout* grid, const QWidget* widget) {
    for (int i = 0; i < grid->count(); ++i) {
        QLayout* wrapper = grid->itemAt(i)->layout();
        if (wrapper && wrapper->indexOf(widget) >= 0) return i;
    }
    return -1;
}

}  // namespace

void grid_place(QGridLayout* grid, QWidget* widget, Cell cell, unsigned sticky, Pad padx, Pad pady) {
    grid_forget(grid, widget);
    auto* wrapper = new QVBoxLayout;
    wrapper->setSpacing(0);
    wrapper->setContentsMargins(padx.before, pady.before, padx.after, pady.after);
    wrapper->addWidget(widget, 0, alignment_for(sticky));
    grid->addLayout(wrapper, cell.row, cell.column, cell.row_span, cell.column_span);
    widget->show();
}

void grid_forget(QGridLayout* grid, QWidget* widget) {
    const int index = wrapper_index(grid, widget);
    if (index < 0) return;
    QLayoutItem* item = grid->takeAt(index);
    item->layout()->removeWidget(widget);
    delete item;
    widget->hide();
}

bool grid_is_placed(QGridLayout* grid, const QWidget* widget) { return wrapper_index(grid, widget) >= 0; }

}  // namespace loudwise::gui
