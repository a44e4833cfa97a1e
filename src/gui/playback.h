#pragma once
// Choosing the source file and previewing it with ffplay.
//
// The preview child is a QProcess on the GUI thread, parented to the main window and recorded in
// app().playback_process; its finished signal is the playback monitor. A monitor's reset of the
// controls acts only while its own child is still the recorded one or none is recorded, so the late
// end of a stopped preview never forgets a newer one.

#include <QString>
#include <QStringList>

class QMimeData;

namespace loudwise::loudness {

// The fixed texts of the box for a preview that cannot be started (the same in every language).
inline const QString PLAYBACK_ERROR_TITLE = QStringLiteral("Playback Error");
inline const QString PLAYBACK_ERROR_TEXT_PREFIX = QStringLiteral("Failed to start playback:\n");

// The audio file chooser's filters, in the order offered (the first is active).
QStringList file_dialog_filters();

// Stops a preview, then lets the user choose the source file for the file field. The chooser opens
// in the folder used last (remembered across runs).
void browse_file();

// The file field's path as the user means it (see source_path_from_text): a cleaned text is put
// back into the field first, so what is used is what is shown.
QString source_file();
// Puts `path` into the file field as the user's choice of source file.
void set_source_file(const QString& path);
// Play follows the file field while nothing plays or runs: enabled exactly when it names a file.
void update_play_button();
// Whether `file` can be given to a tool: it exists and is a file. Otherwise an error box says which
// of the two it is not, and false.
bool source_file_usable(const QString& file);
// Whether the file field names an existing file (not a folder).
bool file_field_holds_file();

// The local files and folders carried by a drag: its file addresses, else its text read as paths of
// things that exist, one a line.
QStringList dropped_files(const QMimeData* data);
// Files dropped on the window: one file goes into the file field; several, or a folder, to the
// batch window.
void take_dropped_files(const QStringList& files);
// Starts a preview of the file in the file field; an empty field does nothing at all.
void play_audio();
// Ends a running preview; does nothing when none is recorded.
void stop_audio();

}  // namespace loudwise::loudness
