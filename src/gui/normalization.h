#pragma once
// Normalisation of the source file into a new file beside it, and its cancellation.

#include <QString>
#include <QStringList>

namespace loudwise::loudness {

// The Start button: checks the file and the targets, asks before an existing output is replaced,
// switches to the normalising state, writes the first piece of the log entry and starts the worker.
void start_normalization();

// The worker (on its own thread). `ffmpeg_command` is the tool path followed by its arguments.
void normalize_audio_thread_function(const QStringList& ffmpeg_command, const QString& temporary_output_file,
                                     const QString& output_file);

// The Cancel button: terminates the running child, or says that there is none.
void cancel_normalization();

// On the GUI thread: composes the result texts and reports the completion.
void update_gui_on_completion(const QString& status, const QString& output_file, const QString& error_message);

}  // namespace loudwise::loudness
