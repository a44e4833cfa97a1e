#pragma once
// The window's job listener: carries a worker's panel lines and its report to the GUI thread. Lines
// are collected under a lock and flushed in batches by one posted call at a time, so a tool that
// floods its output cannot starve the GUI thread; the report is handled only after every line
// before it stands in the panel.

#include "core/jobs/job.h"
#include "gui/style.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace loudwise::gui {

class PanelFeed : public jobs::JobListener, public std::enable_shared_from_this<PanelFeed> {
public:
    // Lines added to the panel by one posted call; the rest waits for the next one.
    static constexpr int MAX_LINES_PER_FLUSH = 2000;
    // Lines waiting for the panel beyond what it keeps would only scroll out of it: the oldest go.
    static constexpr int MAX_PENDING_LINES = PANEL_MAX_LINES;

    // Where the flushed lines and the latest progress (the fraction done) go, on the GUI thread.
    struct Display {
        std::function<void(const QStringList& lines)> lines;
        std::function<void(double fraction)> progress;
    };

    // Posts to the thread of `context`, which must outlive the job (the window joins its job before
    // it goes). `on_finished` runs there with the job's report, after all its lines.
    static std::shared_ptr<PanelFeed> create(QObject* context, Display display,
                                             std::function<void(const jobs::JobReport&)> on_finished = {});

    // Any thread. The line is stripped of white space at both ends; an empty one shows nothing.
    void add_line(const QString& line);
    // Any thread, once, after the last line: `completion` runs on the GUI thread after all lines.
    void finish(std::function<void()> completion);

    // GUI thread, on Cancel: the lines not shown yet are dropped, so the report follows at once.
    void drop_pending();

    void job_lines(const QStringList& lines) override;
    // The latest progress goes to the GUI thread with the next flush (at most one post pending).
    void job_progress(const jobs::JobProgress& progress) override;
    void job_finished(const jobs::JobReport& report) override;

private:
    PanelFeed() = default;
    void add_line_locked(const QString& line);
    void post_flush_locked();
    void flush();

    QObject* context_ = nullptr;
    Display display_;
    std::function<void(const jobs::JobReport&)> on_finished_;
    std::mutex mutex_;
    QStringList pending_;
    std::function<void()> completion_;
    std::optional<jobs::JobProgress> progress_;
    bool flush_posted_ = false;
};

}  // namespace loudwise::gui
