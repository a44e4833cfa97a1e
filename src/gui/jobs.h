#pragma once
// The worker thread of an analysis or normalisation.

#include <functional>

namespace loudwise::app {

// Runs `work` on a new thread of its own; the thread is joined before the application ends.
void start_job_thread(std::function<void()> work);

// Asked before the application is left: true when no job runs or the user agrees to end it.
bool confirm_leaving();

// Ends the running job's child (if any, and any child it starts from now on) and waits for the
// worker thread. Used when leaving the application.
void end_running_job_and_wait();

}  // namespace loudwise::app
