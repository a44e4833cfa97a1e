#pragma once
// The source file as the main window's file field holds it, and as it comes from outside: the path
// the user means, whether it can be given to a tool, the chooser's filters, and the files a drag carries.

#include <QString>
#include <QStringList>

class QLineEdit;
class QMimeData;
class QWidget;

namespace loudwise::gui {

// The audio file chooser's filters, in the order offered (the first is active).
QStringList file_dialog_filters();
// QFileDialog::setDefaultSuffix takes the extension without its dot.
inline const QString FILE_DIALOG_DEFAULT_SUFFIX = QStringLiteral("wav");

// The field's path as the user means it (see source_path_from_text): a cleaned text is put back
// into the field first, so what is used is what is shown.
QString source_file(QLineEdit* field);
// Puts `path` into the field as the user's choice of source file, and gives the field the focus.
void set_source_file(QLineEdit* field, const QString& path);
// Whether the field names an existing file (not a folder).
bool file_field_holds_file(const QLineEdit* field);
// Whether `file` can be given to a tool: it exists and is a file. Otherwise an error box owned by
// `parent` says which of the two it is not, and false.
bool source_file_usable(const QString& file, QWidget* parent);

// The local files and folders carried by a drag: its file addresses, else its text read as paths of
// things that exist, one a line.
QStringList dropped_files(const QMimeData* data);

}  // namespace loudwise::gui
