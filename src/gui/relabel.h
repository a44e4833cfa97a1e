#pragma once
// Re-labelling what is on screen after the catalogue has changed.

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace loudwise::i18n {

// "main": the main window; "options": the open Options dialog; anything else: title and menu bar only.
void apply_language(const QString& dialog_type);

// The live language switch of the Options dialog's language list. Writes nothing to options.ini.
void update_language_selection(const QString& language_code);

// Refills a list with `names`, keeping the selection when it is still there, else the first.
void set_list(QComboBox* list, const QStringList& names);

// The Options dialog registers itself while it is open, so "options" re-labelling can reach it.
void register_options_dialog(QWidget* dialog);
void unregister_options_dialog(QWidget* dialog);
QWidget* open_options_dialog();

}  // namespace loudwise::i18n
