#pragma once
// What a finished analysis or normalisation shows: the texts composed from the job's report, and
// the panel line, box and tone of each completion status. Texts only; the window shows them
// (activity.h).

#include "core/jobs/job.h"

#include <QString>

namespace loudwise::gui {

// One completion as _update_gui_after_process takes it: message_text for Success and Cancel,
// error_message for the failures; `details`, when given, is a failed tool's whole output, which
// the error box keeps folded away.
struct Completion {
    jobs::JobStatus status = jobs::JobStatus::UnknownError;
    jobs::JobKind process_type = jobs::JobKind::Analysis;
    QString message_text;
    QString error_message;
    QString details;
};

// An analysis's completion: the three values (or, for a file too quiet to measure, a sentence in
// place of the integrated loudness) and the log hint; a failure's text.
Completion analysis_completion(const jobs::JobReport& report);

// A normalisation's completion: the written file's whole path, the line of its values before and
// after (core/jobs/result_text.h), then the notes (what was applied, what was corrected), the
// sentence about a narrowed range, then the log hint; a failure's text.
Completion normalization_completion(const jobs::JobReport& report);

// The panel line, box keys and tone of a completion status; `known` is false for a status the
// window does not report (Skipped belongs to a batch).
struct CompletionReport {
    bool known = false;
    QString panel_line;              // empty: no line
    QString box_title_key;           // empty: no box
    QString box_text_key;            // set when the box text is a catalogue text
    bool box_text_is_error = false;  // the box shows the error message itself
    int tone_hz = 0;
    int tone_ms = 0;
};
CompletionReport completion_report(jobs::JobStatus status, jobs::JobKind process_type, const QString& message_text,
                                   const QString& error_message);

// The process type's word in lower case, as the box keys begin: "analysis" or "normalization".
QString process_type_prefix(jobs::JobKind process_type);

}  // namespace loudwise::gui
