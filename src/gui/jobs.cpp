#include "gui/jobs.h"

#include "core/i18n/catalogue.h"
#include "core/tools/tools.h"
#include "gui/app_state.h"
#include "gui/batch/batch_window.h"
#include "gui/desktop.h"
#include "gui/panel_feed.h"
#include "gui/playback.h"

#include <QCoreApplication>

#include <QMainWindow>

namespace loudwise::app {

jobs::JobRequest window_request(jobs::JobKind kind, const QString& input) {
    jobs::JobRequest request;
    request.kind = kind;
    request.input = input;
    request.ffmpeg = loudness::tool_path(loudness::Tool::Ffmpeg, config().ffmpeg_path());
    request.log_config = &config();
    request.log_writes = jobs::LogWrites::Pieces;
    return request;
}

void start_window_job(jobs::JobRequest request, std::function<void(const jobs::JobReport&)> on_finished) {
    App& a = app();
    auto feed = PanelFeed::create([on_finished = std::move(on_finished)](const jobs::JobReport& report) {
        app().running_job_id = 0;  // the window runs one job at a time: this one has ended
        on_finished(report);
    });
    a.running_feed = feed;
    a.running_job_id = a.runner.start(std::move(request), feed);
}

bool confirm_leaving() {
    App& a = app();
    if (a.running_job == Job::None && !a.batch_running) return true;
    const bool leave =
        platform::desktop().ask_yes_no(a.window, i18n::get_text(QStringLiteral("app_exit_running_job_title")),
                                       i18n::get_text(QStringLiteral("app_exit_running_job_message")));
    // A batch starts no further file once the user has agreed to leave.
    if (leave) cancel_batch();
    return leave;
}

void leave_after_signal(int signal) {
    (void)signal;
    App& a = app();
    a.may_leave = [] { return true; };
    end_running_job_and_wait();
    loudness::stop_audio();
    QCoreApplication::exit(0);
}

void end_running_job_and_wait() {
    App& a = app();
    a.runner.shut_down();
    a.runner.reopen();
    a.running_job_id = 0;
}

}  // namespace loudwise::app
