#pragma once
// A job listener that keeps what it hears, for driving jobs without a window.

#include "core/jobs/job.h"

#include <QStringList>

#include <mutex>
#include <optional>

namespace loudwise::testing {

class RecordingListener : public jobs::JobListener {
public:
    void job_lines(const QStringList& lines) override {
        std::lock_guard lock(mutex_);
        lines_ << lines;
    }
    void job_finished(const jobs::JobReport& report) override {
        std::lock_guard lock(mutex_);
        report_ = report;
    }
    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
    std::optional<jobs::JobReport> report_;
};

}  // namespace loudwise::testing
