#pragma once
// The small builders that the windows and dialogs make their controls with. Every control carries
// its name as objectName; texts come from the catalogue by key and are plain text, never markup;
// buttons are never the default button, so Enter in a field presses nothing behind the user's back.

#include "gui/style.h"

#include <QLabel>
#include <QMargins>
#include <QString>
#include <QStringList>

#include <type_traits>

class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace loudwise::gui {

// Gives `widget` its name; a label also shows its text as plain text.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QLabel, W>) widget->setTextFormat(Qt::PlainText);
    return widget;
}

// The width of `count` average characters of the widget's font.
int char_width(const QWidget* widget, int count);

// A group with the caption of `caption_key` and a grid inside it, without spacing, with `inner`
// margins (the windows' padding unless told otherwise).
QGroupBox* make_group(QWidget* parent, const char* name, const char* caption_key, QGridLayout** grid_out,
                      QMargins inner = {GUI_PADX, GUI_PADY, GUI_PADX, GUI_PADY});

// A label with the text of `key`, anchored west.
QLabel* make_label(QWidget* parent, const char* name, const char* key);

// A button with the text of `key` (none: its text comes later).
QPushButton* make_button(QWidget* parent, const char* name, const char* key = nullptr, bool enabled = true);

// How a field takes its width of `width_chars` characters: Fixed, exactly that; Preferred, that or
// down to a third of it when the window is narrow (a field that stretches); AtLeast, that or more.
enum class EntryWidth { Fixed, Preferred, AtLeast };
QLineEdit* make_entry(QWidget* parent, const char* name, int width_chars, EntryWidth width,
                      const QString& text = {});

// A read-only list of `items`; with `width_chars` it is that wide by preference, and a narrow
// window may take a third of it.
QComboBox* make_list(QWidget* parent, const char* name, const QStringList& items, int width_chars = 0);

// A separator: a plain line one pixel high in the separator colour.
QFrame* make_separator(QWidget* parent, const char* name);

}  // namespace loudwise::gui
