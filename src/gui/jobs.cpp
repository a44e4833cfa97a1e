#include "gui/jobs.h"

#include "gui/app_state.h"
#include "core/i18n/catalogue.h"
#include "gui/desktop.h"

#include <QMainWindow>

#include <QThread>

namespace loudwise::app {

void start_job_thread(std::function<void()> work) {
    QThread* thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    app().job_thread = thread;
    thread->start();
}

bool confirm_leaving() {
    App& a = app();
    if (a.running_job == Job::None) return true;
    return platform::desktop().ask_yes_no(a.window, i18n::get_text(QStringLiteral("app_exit_running_job_title")),
                                          i18n::get_text(QStringLiteral("app_exit_running_job_message")));
}

void end_running_job_and_wait() {
    App& a = app();
    a.normalization_process.close();
    a.analysis_process.close();
    if (QThread* thread = a.job_thread) thread->wait();
    a.normalization_process.reopen();
    a.analysis_process.reopen();
}

}  // namespace loudwise::app
