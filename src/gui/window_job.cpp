#include "gui/window_job.h"

#include "core/settings/config.h"
#include "core/tools/tools.h"
#include "gui/panel_feed.h"

namespace loudwise::gui {

jobs::JobRequest window_request(jobs::JobKind kind, const QString& input, const settings::Config& config) {
    jobs::JobRequest request;
    request.kind = kind;
    request.input = input;
    request.ffmpeg = tools::tool_path(tools::Tool::Ffmpeg, config.ffmpeg_path());
    request.log_config = &config;
    request.log_writes = jobs::LogWrites::Pieces;
    return request;
}

WindowJob::WindowJob(jobs::JobRunner& runner) : runner_(runner) {}

WindowJob::~WindowJob() {
    // The feed posts to this object: no worker of it may be left to post once it has gone.
    if (id_ != 0) end_and_wait();
}

void WindowJob::begin(jobs::JobKind kind, QWidget* button) {
    kind_ = kind;
    button_ = button;
    clock_.start();
    emit running_changed(true);
}

void WindowJob::start(jobs::JobRequest request, std::function<void(const jobs::JobReport&)> on_finished) {
    auto feed = PanelFeed::create(
        this,
        {[this](const QStringList& lines) { emit lines_arrived(lines); },
         [this](double fraction) { emit progress_changed(fraction); }},
        [this, on_finished = std::move(on_finished)](const jobs::JobReport& report) {
            id_ = 0;  // one job at a time: this one has ended
            on_finished(report);
        });
    feed_ = feed;
    id_ = runner_.start(std::move(request), feed);
}

void WindowJob::end() {
    kind_.reset();
    emit running_changed(false);
}

bool WindowJob::cancel() {
    if (!running() || !runner_.cancel(id_)) return false;
    if (auto feed = feed_.lock()) feed->drop_pending();
    return true;
}

bool WindowJob::child_recorded() const { return runner_.child_recorded(id_); }

void WindowJob::end_and_wait() {
    runner_.shut_down();
    runner_.reopen();
    id_ = 0;
}

}  // namespace loudwise::gui
