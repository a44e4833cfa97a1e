#pragma once
// What re-labelling a window or dialog needs after the catalogue has changed: a widget's text set by
// its kind, a list refilled, a list named by its label. Each window re-labels its own controls.

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace loudwise::gui {

// Sets the caption of a group, the text of a label or of a button; other widgets keep theirs.
void set_widget_text(QWidget* widget, const QString& text);

// Refills a list with `names`, keeping the selection when it is still there, else the first.
void set_list(QComboBox* list, const QStringList& names);

// Gives `list` the text of the label whose buddy it is (in the same parent) as its accessible name:
// a list would read its current entry as its name.
void name_list_by_its_label(QComboBox* list);

}  // namespace loudwise::gui
