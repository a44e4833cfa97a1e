#include "gui/relabel.h"

#include "core/i18n/catalogue.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace loudwise::gui {

void set_widget_text(QWidget* widget, const QString& text) {
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
}

void set_list(QComboBox* list, const QStringList& names) {
    const QString selected = list->currentText();
    list->clear();
    list->addItems(names);
    const int index = names.indexOf(selected);
    list->setCurrentIndex(index >= 0 ? index : 0);
}

void name_list_by_its_label(QComboBox* list) {
    if (!list || !list->parentWidget()) return;
    for (QLabel* label : list->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == list) list->setAccessibleName(i18n::without_mnemonic(label->text()));
}

}  // namespace loudwise::gui
