#pragma once
// A job listener for engine tests: records every call, and lets the test wait for the report.

#include "core/jobs/job.h"

#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace loudwise::testing {

class RecordingListener : public jobs::JobListener {
public:
    void job_lines(const QStringList& lines) override {
        std::lock_guard lock(mutex_);
        batches_ += 1;
        lines_ += lines;
        if (QThread::currentThread() == main_thread_) called_on_main_thread_ = true;
    }
    void job_progress(const jobs::JobProgress& progress) override {
        std::lock_guard lock(mutex_);
        progress_.append(progress);
    }
    void job_finished(const jobs::JobReport& report) override {
        std::lock_guard lock(mutex_);
        finished_calls_ += 1;
        report_ = report;
        if (QThread::currentThread() == main_thread_) called_on_main_thread_ = true;
        changed_.notify_all();
    }

    // The report, once it came within `timeout_ms`.
    std::optional<jobs::JobReport> wait(int timeout_ms = 60000) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return report_.has_value(); });
        return report_;
    }
    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    QList<jobs::JobProgress> progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    int finished_calls() const {
        std::lock_guard lock(mutex_);
        return finished_calls_;
    }
    bool called_on_main_thread() const {
        std::lock_guard lock(mutex_);
        return called_on_main_thread_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QThread* main_thread_ = QThread::currentThread();
    QStringList lines_;
    int batches_ = 0;
    QList<jobs::JobProgress> progress_;
    std::optional<jobs::JobReport> report_;
    int finished_calls_ = 0;
    bool called_on_main_thread_ = false;
};

}  // namespace loudwise::testing
