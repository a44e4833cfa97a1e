#pragma once
// Runs jobs on worker threads of their own and owns their child slots: start, cancel or stop one,
// shut down and join. The window runs one job at a time through it, the command line several.

#include "core/jobs/job.h"
#include "core/tools/tool_process.h"

#include <QtGlobal>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace loudwise::jobs {

using JobId = quint64;

class JobRunner {
public:
    JobRunner() = default;
    ~JobRunner();  // shuts down
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts `request` on a new worker thread. The listener is kept until the job has finished.
    // Returns 0 (and starts nothing) while the runner is shut down.
    JobId start(JobRequest request, std::shared_ptr<JobListener> listener);

    // Cancels the job: ends its tool child, or, when the child has not started yet, makes the job end
    // as cancelled without running it. False when the job has already ended.
    bool cancel(JobId id);
    // Ends the job's child and every child it starts from now on, so a job that is between two
    // children (or has not started one yet) ends too. False when the job is unknown or done.
    bool stop(JobId id);
    // Whether the job's child is recorded right now.
    bool child_recorded(JobId id) const;

    // Jobs whose worker has not yet ended.
    int running() const;
    bool is_running(JobId id) const;
    // Waits until no job runs, or `timeout_ms` has passed (-1: no limit). True when none runs.
    bool wait_all(int timeout_ms = -1);

    // Ends every child (also one a job starts from now on), joins every worker and refuses new jobs
    // until reopen().
    void shut_down();
    void reopen();

private:
    struct Entry {
        JobId id = 0;
        std::shared_ptr<tools::ChildSlot> slot = std::make_shared<tools::ChildSlot>();
        std::thread thread;
        bool done = false;
    };
    void reap_locked();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Entry> entries_;
    JobId next_id_ = 1;
    bool closed_ = false;
};

}  // namespace loudwise::jobs
