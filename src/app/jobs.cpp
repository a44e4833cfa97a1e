#include "app/jobs.h"

#include "app/app_state.h"

#include <QThread>

namespace loudwise::app {

void start_job_thread(std::function<void()> work) {
    QThread* thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    app().job_thread = thread;
    thread->start();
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
