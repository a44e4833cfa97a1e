#pragma once
// Qt's own texts (Yes and No of the message boxes, the file chooser, the context menus of fields)
// in the interface language, from the translations that come with Qt.

#include <QString>

namespace loudwise::gui {

// Replaces the Qt translation in force by the one for `language_code` ("de_DE"); a language that
// Qt has no translation for leaves Qt's own English. True when a translation was loaded.
bool load_qt_translations(const QString& language_code);

// Where the translations are looked for: Qt's own folder, then "translations" beside the program.
QStringList qt_translation_folders();

}  // namespace loudwise::gui
