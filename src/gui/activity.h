#pragma once
// The activity states of the main window's controls (idle, playing, analysing, normalising), the
// process information panel, and the report that ends every analysis and normalisation.
//
// One rule holds throughout: at most one analysis or normalisation runs at a time. The state of the
// job (WindowJob) and of the preview (Preview) is known here, and Analyze and Start come back only
// when no job runs, neither the window's nor a batch.

#include "core/jobs/job.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace loudwise::gui {

struct MainControls;
class Preview;
class WindowJob;

// Delay of the two posts that follow a completion report.
inline constexpr int COMPLETION_FOLLOW_UP_DELAY_MS = 100;

// Below these an estimate of the time left would mostly guess.
inline constexpr double PROGRESS_ESTIMATE_MIN_FRACTION = 0.02;
inline constexpr qint64 PROGRESS_ESTIMATE_MIN_MS = 1000;

// The text beside the moving bar: the fraction done and, once it can be estimated from the time
// taken so far, the time left ("42 % done, 0:31 left").
QString progress_text(double fraction, qint64 elapsed_ms);

class Activity {
public:
    // `window` owns the boxes and takes the focus back after a completion; the posts that follow a
    // completion are dropped once it has gone.
    Activity(QWidget* window, MainControls& controls, WindowJob& job, Preview& preview);

    // Adds one line (the message and a line break) at the end of the panel; an empty message adds nothing.
    void update_process_info(const QString& message);
    // The same for many lines at once, in order (empty ones skipped), with one scroll at the end.
    void update_process_info_lines(const QStringList& messages);
    // Empties the panel.
    void clear_process_info();
    // Shows the running job's progress beside the bar.
    void show_job_progress(double fraction);

    void enter_playing_state();
    void enter_analysing_state();
    void enter_normalising_state();

    // Back to idle from the playing state: forgets the preview child, Play from the file field,
    // Stop disabled, Browse enabled, Analyze and Start enabled unless a job runs.
    void _reset_playback_buttons();

    // A batch has started or ended: Analyze and Start are disabled while it runs, and come back after
    // it when nothing else holds them.
    void set_batch_running(bool running);
    bool batch_running() const { return batch_running_; }

    // Reports a finished analysis or normalisation and returns the job's controls to idle.
    // `details`, when given, is a failed tool's whole output: the error box keeps it folded away.
    void _update_gui_after_process(jobs::JobStatus status, jobs::JobKind process_type, const QString& message_text,
                                   const QString& error_message, const QString& details = {});

    // Tells assistive tools about `text` (a completion line) as an event on the panel.
    void announce(const QString& text);

private:
    void enter_job_state(jobs::JobKind kind);
    void append_to_panel(const QString& text);
    void show_progress();
    void hide_progress();

    QWidget* window_;
    MainControls& c_;
    WindowJob& job_;
    Preview& preview_;
    bool batch_running_ = false;
};

}  // namespace loudwise::gui
