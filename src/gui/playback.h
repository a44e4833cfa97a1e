#pragma once
// Choosing the source file and previewing it with ffplay.
//
// The preview child is a QProcess on the GUI thread, parented to the main window and recorded in
// app().playback_process; its finished signal is the playback monitor. A monitor's reset of the
// controls acts only while its own child is still the recorded one or none is recorded, so the late
// end of a stopped preview never forgets a newer one.

#include <QString>
#include <QStringList>

namespace loudwise::loudness {

// The fixed texts of the box for a preview that cannot be started (the same in every language).
inline const QString PLAYBACK_ERROR_TITLE = QStringLiteral("Playback Error");
inline const QString PLAYBACK_ERROR_TEXT_PREFIX = QStringLiteral("Failed to start playback:\n");

// The audio file chooser's filters, in the order offered (the first is active).
QStringList file_dialog_filters();

// Stops a preview, then lets the user choose the source file for the file field.
void browse_file();
// Starts a preview of the file in the file field; an empty field does nothing at all.
void play_audio();
// Ends a running preview; does nothing when none is recorded.
void stop_audio();

}  // namespace loudwise::loudness
