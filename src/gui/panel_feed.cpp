#include "gui/panel_feed.h"

#include "core/text/bounded_text.h"
#include "gui/post_to_gui.h"

namespace loudwise::gui {

std::shared_ptr<PanelFeed> PanelFeed::create(QObject* context, Display display,
                                             std::function<void(const jobs::JobReport&)> on_finished) {
    auto feed = std::shared_ptr<PanelFeed>(new PanelFeed);
    feed->context_ = context;
    feed->display_ = std::move(display);
    feed->on_finished_ = std::move(on_finished);
    return feed;
}

void PanelFeed::add_line_locked(const QString& line) {
    const QString stripped = line.trimmed();
    if (stripped.isEmpty()) return;
    if (pending_.size() >= MAX_PENDING_LINES) pending_.removeFirst();
    pending_.append(text::clip_line(stripped, PANEL_MAX_LINE_CHARS));
}

void PanelFeed::drop_pending() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

void PanelFeed::add_line(const QString& line) {
    std::lock_guard lock(mutex_);
    add_line_locked(line);
    if (!pending_.isEmpty()) post_flush_locked();
}

void PanelFeed::job_lines(const QStringList& lines) {
    std::lock_guard lock(mutex_);
    for (const QString& line : lines) add_line_locked(line);
    if (!pending_.isEmpty()) post_flush_locked();
}

void PanelFeed::job_progress(const jobs::JobProgress& progress) {
    std::lock_guard lock(mutex_);
    progress_ = progress;
    post_flush_locked();
}

void PanelFeed::job_finished(const jobs::JobReport& report) {
    finish([on_finished = on_finished_, report] {
        if (on_finished) on_finished(report);
    });
}

void PanelFeed::finish(std::function<void()> completion) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
    post_flush_locked();
}

void PanelFeed::post_flush_locked() {
    if (flush_posted_) return;
    flush_posted_ = true;
    post_to_gui(context_, [self = shared_from_this()] { self->flush(); });
}

void PanelFeed::flush() {
    QStringList lines;
    std::function<void()> completion;
    std::optional<jobs::JobProgress> progress;
    {
        std::lock_guard lock(mutex_);
        progress.swap(progress_);
        if (pending_.size() > MAX_LINES_PER_FLUSH) {
            lines = pending_.mid(0, MAX_LINES_PER_FLUSH);
            pending_.remove(0, MAX_LINES_PER_FLUSH);
        } else {
            lines.swap(pending_);
            completion.swap(completion_);
        }
        flush_posted_ = false;
        if (!pending_.isEmpty() || completion_) post_flush_locked();
    }
    if (display_.lines && !lines.isEmpty()) display_.lines(lines);
    if (display_.progress && progress && progress->seconds_total > 0) display_.progress(progress->fraction());
    if (completion) completion();
}

}  // namespace loudwise::gui
