#include "gui/widgets.h"

#include "core/i18n/catalogue.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace loudwise::gui {

using i18n::get_text;

int char_width(const QWidget* widget, int count) { return QFontMetrics(widget->font()).averageCharWidth() * count; }

QGroupBox* make_group(QWidget* parent, const char* name, const char* caption_key, QGridLayout** grid_out,
                      QMargins inner) {
    auto* group = named(new QGroupBox(get_text(QLatin1String(caption_key)), parent), name);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(inner);
    grid->setSpacing(0);
    *grid_out = grid;
    return group;
}

QLabel* make_label(QWidget* parent, const char* name, const char* key) {
    auto* label = named(new QLabel(get_text(QLatin1String(key)), parent), name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QPushButton* make_button(QWidget* parent, const char* name, const char* key, bool enabled) {
    auto* button = named(new QPushButton(key ? get_text(QLatin1String(key)) : QString(), parent), name);
    button->setEnabled(enabled);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* make_entry(QWidget* parent, const char* name, int width_chars, EntryWidth width, const QString& text) {
    auto* entry = named(new QLineEdit(text, parent), name);
    const int pixels = char_width(entry, width_chars) + 8;
    switch (width) {
    case EntryWidth::Fixed: entry->setFixedWidth(pixels); break;
    case EntryWidth::Preferred: entry->setMinimumWidth(pixels / 3); break;
    case EntryWidth::AtLeast: entry->setMinimumWidth(pixels); break;
    }
    return entry;
}

QComboBox* make_list(QWidget* parent, const char* name, const QStringList& items, int width_chars) {
    auto* list = named(new QComboBox(parent), name);
    list->setEditable(false);
    list->addItems(items);
    if (width_chars > 0) {
        list->setMinimumContentsLength(width_chars);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The width is the preferred one; a narrow window may take some of it.
        list->setMinimumWidth(list->minimumSizeHint().width() * 2 / 3);
    }
    return list;
}

QFrame* make_separator(QWidget* parent, const char* name) {
    auto* line = named(new QFrame(parent), name);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(separator_color));
    line->setPalette(palette);
    return line;
}

}  // namespace loudwise::gui
