#include "core/jobs/runner.h"

#include "core/jobs/workers.h"

#include <chrono>

namespace loudwise::jobs {

JobRunner::~JobRunner() { shut_down(); }

void JobRunner::reap_locked() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->done) {
            if (it->thread.joinable()) it->thread.join();  // it has returned already: no wait
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

JobId JobRunner::start(JobRequest request, std::shared_ptr<JobListener> listener) {
    std::lock_guard lock(mutex_);
    reap_locked();
    if (closed_) return 0;
    Entry& entry = entries_.emplace_back();
    entry.id = next_id_++;
    Entry* self = &entry;  // list nodes stay where they are
    entry.thread = std::thread([this, self, slot = entry.slot, request = std::move(request),
                                listener = std::move(listener)] {
        const JobReport report = run_job(request, *listener, *slot);
        listener->job_finished(report);
        slot->clear();
        std::lock_guard done_lock(mutex_);
        // The slot goes with the worker that used it: the entry lets go of it here, so the last
        // reference (and the slot's mutex) is released on this thread when it ends.
        self->slot.reset();
        self->done = true;
        changed_.notify_all();
    });
    return entry.id;
}

bool JobRunner::cancel(JobId id) {
    std::shared_ptr<tools::ChildSlot> slot;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.id == id && !e.done) slot = e.slot;
    }
    if (!slot) return false;
    slot->cancel();
    return true;
}

bool JobRunner::stop(JobId id) {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.id == id && !e.done) {
            e.slot->close();
            return true;
        }
    return false;
}

bool JobRunner::child_recorded(JobId id) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.id == id && !e.done) return e.slot->get() != nullptr;
    return false;
}

int JobRunner::running() const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const Entry& e : entries_) count += e.done ? 0 : 1;
    return count;
}

bool JobRunner::is_running(JobId id) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.id == id) return !e.done;
    return false;
}

bool JobRunner::wait_all(int timeout_ms) {
    std::unique_lock lock(mutex_);
    auto none_running = [this] {
        for (const Entry& e : entries_)
            if (!e.done) return false;
        return true;
    };
    if (timeout_ms < 0) {
        changed_.wait(lock, none_running);
        return true;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), none_running);
}

void JobRunner::shut_down() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (Entry& e : entries_)
            if (e.slot) e.slot->close();
    }
    // Join outside the lock: a finishing worker takes it to mark itself done.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        for (const Entry& e : entries_)
            if (!e.done) return false;
        return true;
    });
    reap_locked();
}

void JobRunner::reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    for (Entry& e : entries_)
        if (e.slot) e.slot->reopen();
}

}  // namespace loudwise::jobs
