#pragma once
// The Start and Cancel buttons: normalisation of the source file into a new file beside it.

#include "core/jobs/job.h"

#include <QString>
#include <QStringList>

namespace loudwise::loudness {

// Checks the file and the targets, asks before an existing output is replaced, switches to the
// normalising state, shows the start message and starts the job.
void start_normalization();

// The Cancel button: terminates the running child, or says that there is none.
void cancel_normalization();

// On the GUI thread: the job's report turned into the window's completion.
void update_gui_on_completion(const jobs::JobReport& report);

// On the GUI thread: composes the result texts and reports the completion. `notes` (what was applied,
// what the written file measures) stand between the success line and the log hint.
void update_gui_on_completion(const QString& status, const QString& output_file, const QString& error_message,
                              const QStringList& notes = {});

}  // namespace loudwise::loudness
