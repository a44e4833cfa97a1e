#pragma once
// The window's side of its jobs: starting one on the runner, and what leaving does while one runs.

#include "core/jobs/failure_text.h"
#include "core/jobs/job.h"

#include <functional>

namespace loudwise::app {

// Starts `request` on the window's runner; `on_finished` runs on the GUI thread with the report,
// after every panel line of the job. Records the job as the running one until then.
void start_window_job(jobs::JobRequest request, std::function<void(const jobs::JobReport&)> on_finished);

// The log settings, tool path and log mode every window request carries.
jobs::JobRequest window_request(jobs::JobKind kind, const QString& input);

// What the completion shows of a failed job (the engine's rule, core/jobs/failure_text.h).
using jobs::FailureText;
using jobs::failure_text;

// Asked before the application is left: true when no job runs or the user agrees to end it.
bool confirm_leaving();

// Ends the running job's child (if any, and any child it starts from now on) and waits for the
// worker thread. Used when leaving the application.
void end_running_job_and_wait();

// A request from outside to end the program (SIGTERM, SIGINT, SIGHUP): like leaving without the
// question. The running job's child ends, its temporary file goes, an old output stays; then the
// event loops end and the program shuts down as usual.
void leave_after_signal(int signal);

}  // namespace loudwise::app
