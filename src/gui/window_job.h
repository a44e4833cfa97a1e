#pragma once
// The main window's job: at most one analysis or normalisation at a time, run on the application's
// runner. While one runs it knows its kind, its id (Cancel ends its child), its feed (Cancel drops
// the lines not shown yet), the button that started it (which gets the focus back) and its clock
// (for the time left); and it keeps the file the last normalisation wrote.

#include "core/jobs/job.h"
#include "core/jobs/runner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace loudwise::settings {
class Config;
}

namespace loudwise::gui {

class PanelFeed;

// The log settings, tool path and log mode every request of the main window carries.
jobs::JobRequest window_request(jobs::JobKind kind, const QString& input, const settings::Config& config);

class WindowJob final : public QObject {
    Q_OBJECT
public:
    explicit WindowJob(jobs::JobRunner& runner);
    ~WindowJob() override;  // ends the running job and waits for it

    // The window enters the analysing or normalising state: from now until end() a job of `kind`
    // runs, started by `button`.
    void begin(jobs::JobKind kind, QWidget* button);
    // Starts `request` on the runner. Its lines and progress come as signals; `on_finished` runs
    // on the GUI thread with the report, after every line of the job.
    void start(jobs::JobRequest request, std::function<void(const jobs::JobReport&)> on_finished);
    // The completion has been reported: no job runs any more.
    void end();

    bool running() const { return kind_.has_value(); }
    std::optional<jobs::JobKind> kind() const { return kind_; }
    // Ends the running job's child and drops the lines not shown yet. False when no job runs (also
    // when it has ended and its completion is still on its way).
    bool cancel();
    // Whether the running job's child is recorded right now.
    bool child_recorded() const;
    // Ends the running job's child (and any child it starts from now on) and waits for every worker
    // of the runner. Used when leaving.
    void end_and_wait();

    QWidget* button() const { return button_; }
    qint64 elapsed_ms() const { return clock_.isValid() ? clock_.elapsed() : 0; }

    // The file the last normalisation wrote; "Open folder" shows its folder.
    QString last_output_file;

signals:
    void running_changed(bool running);
    void lines_arrived(const QStringList& lines);
    void progress_changed(double fraction);

private:
    jobs::JobRunner& runner_;
    std::optional<jobs::JobKind> kind_;
    jobs::JobId id_ = 0;  // the job whose child Cancel ends; 0 when none runs on the runner
    std::weak_ptr<PanelFeed> feed_;
    QPointer<QWidget> button_;
    QElapsedTimer clock_;
};

}  // namespace loudwise::gui
