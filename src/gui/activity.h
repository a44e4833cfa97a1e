#pragma once
// The activity states of the main window's controls (idle, playing, analysing, normalising), the
// process information panel, and the report that ends every analysis and normalisation.
//
// One rule holds throughout: at most one analysis or normalisation runs at a time. The state of
// the job (app().running_job) and of the preview (app().playback_process) is known here, and
// Analyze and Start come back only when no job runs.

#include <QString>
#include <QStringList>

namespace loudwise::app {

inline const QString STATUS_SUCCESS = QStringLiteral("Success");
inline const QString STATUS_ERROR = QStringLiteral("Error");
inline const QString STATUS_FILE_NOT_FOUND = QStringLiteral("FileNotFound");
inline const QString STATUS_UNKNOWN_ERROR = QStringLiteral("UnknownError");
inline const QString STATUS_CANCEL = QStringLiteral("Cancel");
inline const QString PROCESS_TYPE_ANALYSIS = QStringLiteral("Analysis");
inline const QString PROCESS_TYPE_NORMALIZATION = QStringLiteral("Normalization");

// Delay of the two posts that follow a completion report.
inline constexpr int COMPLETION_FOLLOW_UP_DELAY_MS = 100;

// Below these an estimate of the time left would mostly guess.
inline constexpr double PROGRESS_ESTIMATE_MIN_FRACTION = 0.02;
inline constexpr qint64 PROGRESS_ESTIMATE_MIN_MS = 1000;

// The text beside the moving bar: the fraction done and, once it can be estimated from the time
// taken so far, the time left ("42 % done, 0:31 left").
QString progress_text(double fraction, qint64 elapsed_ms);
// Shows the running job's progress beside the bar (GUI thread).
void show_job_progress(double fraction);

// Adds one line (the message and a line break) at the end of the panel; an empty message adds nothing.
void update_process_info(const QString& message);
// The same for many lines at once, in order (empty ones skipped), with one scroll at the end.
void update_process_info_lines(const QStringList& messages);
// Empties the panel.
void clear_process_info();

void enter_playing_state();
void enter_analysing_state();
void enter_normalising_state();

// Back to idle from the playing state: forgets the preview child, Play from the file field,
// Stop disabled, Browse enabled, Analyze and Start enabled unless a job runs.
void _reset_playback_buttons();

// A batch has started or ended: Analyze and Start are disabled while it runs, and come back after
// it when nothing else holds them.
void set_batch_running(bool running);

// Reports a finished analysis or normalisation and returns the job's controls to idle.
// `details`, when given, is a failed tool's whole output: the error box keeps it folded away.
void _update_gui_after_process(const QString& status, const QString& process_type, const QString& message_text,
                               const QString& error_message, const QString& details = {});

// Tells assistive tools about `text` (a completion line) as an event on the panel.
void announce(const QString& text);

// The panel line, box keys and tone of a completion status; `known` is false for a word outside the table.
struct CompletionReport {
    bool known = false;
    QString panel_line;          // empty: no line
    QString box_title_key;       // empty: no box
    QString box_text_key;        // set when the box text is a catalogue text
    bool box_text_is_error = false;  // the box shows the error message itself
    int tone_hz = 0;
    int tone_ms = 0;
};
CompletionReport completion_report(const QString& status, const QString& process_type, const QString& message_text,
                                   const QString& error_message);

}  // namespace loudwise::app
