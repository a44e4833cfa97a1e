#include "core/batch/batch_engine.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/failure_text.h"
#include "core/loudness/file_ops.h"

#include <QMetaObject>

#include <algorithm>
#include <mutex>

namespace loudwise::batch {

using i18n::get_text;

// What the listeners of the run's jobs post through; cleared when the engine goes, so a late report
// of a job that outlived it posts nothing.
struct BatchEngine::Link {
    std::mutex mutex;
    BatchEngine* engine = nullptr;

    // The call runs on the engine's thread, and only while the engine exists (Qt drops calls posted
    // to an object that has gone).
    void post(std::function<void(BatchEngine*)> call) {
        std::lock_guard lock(mutex);
        if (engine)
            QMetaObject::invokeMethod(engine, [target = engine, call = std::move(call)] { call(target); },
                                      Qt::QueuedConnection);
    }
};

// One job's listener: its report goes to the engine as it is; its progress is coalesced, so a job
// that reports often posts one call at a time, carrying the latest figure.
class BatchEngine::JobListener final : public jobs::JobListener, public std::enable_shared_from_this<JobListener> {
public:
    JobListener(std::shared_ptr<Link> link, quint64 token, bool lines)
        : link_(std::move(link)), token_(token), lines_(lines) {}

    void job_lines(const QStringList& lines) override {
        if (lines_) link_->post([token = token_, lines](BatchEngine* e) { e->job_lines(token, lines); });
    }

    void job_progress(const jobs::JobProgress& progress) override {
        {
            std::lock_guard lock(mutex_);
            latest_ = progress;
            if (posted_) return;
            posted_ = true;
        }
        link_->post([self = shared_from_this()](BatchEngine* e) {
            jobs::JobProgress p;
            {
                std::lock_guard lock(self->mutex_);
                p = self->latest_;
                self->posted_ = false;
            }
            e->job_progress(self->token_, p);
        });
    }

    void job_finished(const jobs::JobReport& report) override {
        link_->post([token = token_, report](BatchEngine* e) { e->job_finished(token, report); });
    }

private:
    std::shared_ptr<Link> link_;
    quint64 token_;
    bool lines_;
    std::mutex mutex_;
    jobs::JobProgress latest_;
    bool posted_ = false;
};

namespace {

constexpr quint8 TOLD = 0x80;
constexpr quint8 STEPS_DONE = 0x03;

// What a file is now, if it can no longer be read as the plan found it.
std::optional<Disposition> input_problem(const QFileInfo& info) {
    if (!info.exists()) return Disposition::Missing;
    if (!info.isFile()) return Disposition::NotAFile;
    if (!info.isReadable()) return Disposition::Unreadable;
    return std::nullopt;
}

}  // namespace

BatchEngine::BatchEngine(jobs::JobRunner& runner, QObject* parent)
    : QObject(parent), runner_(runner), link_(std::make_shared<Link>()) {
    link_->engine = this;
}

BatchEngine::~BatchEngine() {
    {
        std::lock_guard lock(link_->mutex);
        link_->engine = nullptr;
    }
    for (const auto& [token, r] : running_jobs_) runner_.stop(r.job);
}

bool BatchEngine::start(const QStringList& inputs, std::vector<PlanEntry> plan, std::shared_ptr<const FileAction> action,
                        const RunOptions& options, BatchListener& listener) {
    if (running_ || !action || plan.size() != std::size_t(inputs.size())) return false;
    inputs_ = inputs;
    plan_ = std::move(plan);
    action_ = std::move(action);
    options_ = options;
    options_.jobs_at_once = qMax(1, options.jobs_at_once);
    listener_ = &listener;
    state_.assign(plan_.size(), 0);
    running_ = true;
    cancelling_ = false;
    measuring_album_ = options_.album;
    cursor_ = 0;
    running_jobs_.clear();
    measured_.clear();
    album_.reset();
    album_unmeasurable_ = false;
    files_total_ = int(std::count_if(plan_.begin(), plan_.end(), [](const PlanEntry& e) { return e.mine; }));
    files_finished_ = 0;
    credit_ = 0;
    clock_.start();

    // What the plan settles is told before anything starts; an album still measures the files
    // whose outputs stay, so they are told with the album.
    for (int i = 0; i < int(plan_.size()); ++i) {
        const PlanEntry& e = plan_[std::size_t(i)];
        if (!e.mine || is_runnable(e.what)) continue;
        if (options_.album && is_measured_for_album(e.what)) continue;
        finish_file(i, planned_result(i));
    }
    pump();
    maybe_finish();
    return true;
}

void BatchEngine::cancel() {
    if (!running_) return;
    cancelling_ = true;
    for (const auto& [token, r] : running_jobs_) runner_.stop(r.job);
    maybe_finish();
}

FileResult BatchEngine::planned_result(int index) const {
    FileResult r;
    const PlanEntry& e = plan_[std::size_t(index)];
    r.input = inputs_[index];
    r.planned = e.what;
    r.status = is_failure(e.what) ? jobs::JobStatus::Error
               : is_runnable(e.what) ? jobs::JobStatus::Success
                                     : jobs::JobStatus::Skipped;
    if (const QString why = disposition_message(e.what); !why.isEmpty()) r.reason << why;
    if (e.what == Disposition::KeepOutput) r.output_file = action_->output_file(r.input);
    return r;
}

int BatchEngine::steps_of(int index) const {
    const PlanEntry& e = plan_[std::size_t(index)];
    if (!e.mine) return 0;
    if (!options_.album) return is_runnable(e.what) ? 1 : 0;
    if (!is_measured_for_album(e.what)) return 0;
    return is_runnable(e.what) && action_->applies_album_gain() ? 2 : 1;
}

double BatchEngine::fraction_done() const {
    if (files_total_ == 0) return running_ ? 0 : 1;
    double sum = credit_;
    for (const auto& [token, r] : running_jobs_)
        if (const int steps = steps_of(r.index); steps > 0) sum += r.fraction / steps;
    return qBound(0.0, sum / files_total_, 1.0);
}

std::optional<double> BatchEngine::seconds_left() const {
    if (!running_ || !clock_.isValid()) return std::nullopt;
    const double f = fraction_done();
    const double elapsed = clock_.elapsed() / 1000.0;
    // Too early a guess is a wild one.
    if (f < 0.02 || elapsed < 1.0) return std::nullopt;
    return elapsed * (1 - f) / f;
}

void BatchEngine::pump() {
    const int n = int(plan_.size());
    while (!cancelling_ && int(running_jobs_.size()) < options_.jobs_at_once) {
        auto wanted = [&](int i) {
            const PlanEntry& e = plan_[std::size_t(i)];
            if (measuring_album_) return is_measured_for_album(e.what);
            return e.mine && is_runnable(e.what) && !(state_[std::size_t(i)] & TOLD);
        };
        while (cursor_ < n && !wanted(cursor_)) ++cursor_;
        if (cursor_ >= n) return;
        const int index = cursor_++;
        start_job(index, measuring_album_ ? BatchStep::Measure : BatchStep::Work);
    }
}

bool BatchEngine::start_job(int index, BatchStep step) {
    const QString& input = inputs_[index];
    const bool mine = plan_[std::size_t(index)].mine;
    auto fail = [&](jobs::JobStatus status, const QStringList& reason) {
        if (!mine) return false;
        FileResult r;
        r.status = status;
        r.input = input;
        r.planned = plan_[std::size_t(index)].what;
        r.reason = reason;
        finish_file(index, std::move(r));
        return false;
    };
    // Looked at again: it may have changed since the plan, and a pipe in its place would hang the tool.
    const QFileInfo info(input);
    if (const auto problem = input_problem(info)) {
        measured_.erase(index);
        return fail(jobs::JobStatus::Error, {disposition_message(*problem)});
    }
    std::optional<jobs::JobRequest> request;
    if (step == BatchStep::Measure) {
        request = action_->album_measurement(input);
    } else {
        const auto m = measured_.find(index);
        request = action_->request(input, album_ ? &*album_ : nullptr, m != measured_.end() ? &m->second.values : nullptr);
        if (!request) return false;  // nothing to do (told with the album)
        if (!request->output_file.isEmpty()) {
            // An output folder's subfolders are made as their files come.
            const QString folder = QFileInfo(request->output_file).absolutePath();
            QString error;
            if (!loudness::make_folders(folder, &error))
                return fail(jobs::JobStatus::Error, {get_text(QStringLiteral("batch_output_folder_error_message"),
                                                              {{QStringLiteral("folder"), folder},
                                                               {QStringLiteral("error"), error}})});
        }
    }
    if (mine) listener_->file_started(index, step);
    const quint64 token = next_token_++;
    const jobs::JobId job =
        runner_.start(std::move(*request), std::make_shared<JobListener>(link_, token, options_.lines));
    if (job == 0) {  // the runner is shutting down: the application is being left
        cancelling_ = true;
        return fail(jobs::JobStatus::Cancel, {get_text(QStringLiteral("batch_cancelled_message"))});
    }
    running_jobs_[token] = {index, step, job, 0, info.size(), info.lastModified().toMSecsSinceEpoch()};
    return true;
}

void BatchEngine::job_progress(quint64 token, const jobs::JobProgress& progress) {
    const auto it = running_jobs_.find(token);
    if (it == running_jobs_.end()) return;
    it->second.fraction = progress.fraction();
    if (plan_[std::size_t(it->second.index)].mine) listener_->file_progress(it->second.index, progress);
}

void BatchEngine::job_lines(quint64 token, const QStringList& lines) {
    const auto it = running_jobs_.find(token);
    if (it != running_jobs_.end() && plan_[std::size_t(it->second.index)].mine)
        listener_->file_lines(it->second.index, lines);
}

void BatchEngine::step_done(int index) {
    quint8& state = state_[std::size_t(index)];
    state = quint8((state & ~STEPS_DONE) | ((state & STEPS_DONE) + 1));
    if (const int steps = steps_of(index); steps > 0) credit_ += 1.0 / steps;
}

void BatchEngine::finish_file(int index, FileResult result) {
    quint8& state = state_[std::size_t(index)];
    if (state & TOLD) return;
    const int steps = steps_of(index);
    credit_ += 1.0 - (steps > 0 ? double(state & STEPS_DONE) / steps : 0.0);
    state |= TOLD;
    ++files_finished_;
    listener_->file_finished(index, result);
}

void BatchEngine::job_finished(quint64 token, const jobs::JobReport& report) {
    const auto it = running_jobs_.find(token);
    if (it == running_jobs_.end()) return;
    const Running r = it->second;
    running_jobs_.erase(it);
    const int index = r.index;
    const bool mine = plan_[std::size_t(index)].mine;

    FileResult result;
    result.input = inputs_[index];
    result.planned = plan_[std::size_t(index)].what;
    result.report = &report;
    result.input_size = r.input_size;
    result.input_mtime_ms = r.input_mtime_ms;
    if (const auto m = measured_.find(index); m != measured_.end()) result.measured = m->second.values;
    if (album_) result.album_gain_db = album_->gain_db;

    if (report.status != jobs::JobStatus::Success) {
        // A file whose measurement failed is not part of the album.
        measured_.erase(index);
        result.status = report.status;
        result.reason = report.status == jobs::JobStatus::Cancel
                            ? QStringList{get_text(QStringLiteral("batch_cancelled_message"))}
                            : jobs::failure_reason(report);
        if (mine) finish_file(index, std::move(result));
    } else if (r.step == BatchStep::Measure) {
        Measured m;
        if (report.loudness && report.loudness->curves) {
            // The album's gating blocks: the same meter's 400 ms blocks.
            const auto blocks = report.loudness->curves->blocks();
            m.blocks.assign(blocks.begin(), blocks.end());
        }
        if (report.loudness) {
            m.values = *report.loudness;
            m.true_peak_dbtp = report.loudness->true_peak_dbtp;
        }
        measured_[index] = std::move(m);
        if (mine) {
            step_done(index);
            listener_->file_measured(index, report);
        }
    } else {
        measured_.erase(index);
        result.output_file = report.output_file;
        if (mine) {
            step_done(index);
            finish_file(index, std::move(result));
        }
    }
    pump();
    maybe_finish();
}

void BatchEngine::after_album_measurement() {
    measuring_album_ = false;
    cursor_ = 0;
    // In the files' order, so every shard sums the same blocks in the same order and finds the same gain.
    std::vector<int> order;
    order.reserve(measured_.size());
    for (const auto& [index, m] : measured_) order.push_back(index);
    std::sort(order.begin(), order.end());
    std::vector<const std::vector<float>*> blocks;
    std::vector<double> peaks;
    for (const int index : order) {
        const Measured& m = measured_.at(index);
        blocks.push_back(&m.blocks);
        peaks.push_back(m.true_peak_dbtp);
    }
    if (!order.empty()) album_ = album_gain(blocks, peaks, options_.album_target_lufs, options_.album_ceiling_dbtp);
    album_unmeasurable_ = !order.empty() && !album_;
    listener_->album_measured(album_);

    for (const int index : order) {
        Measured& m = measured_.at(index);
        m.blocks = {};
        m.blocks.shrink_to_fit();
        const PlanEntry& e = plan_[std::size_t(index)];
        if (!e.mine) {
            measured_.erase(index);
            continue;
        }
        FileResult r;
        const bool kept = !is_runnable(e.what);
        if (kept) {
            r = planned_result(index);
        } else if (!action_->applies_album_gain()) {
            r.status = jobs::JobStatus::Success;
        } else if (!album_) {
            r.status = jobs::JobStatus::Error;
            r.reason << get_text(QStringLiteral("batch_album_unmeasurable_message"));
        } else {
            continue;  // its work is still to do
        }
        r.input = inputs_[index];
        r.planned = e.what;
        r.measured = m.values;
        if (album_) r.album_gain_db = album_->gain_db;
        measured_.erase(index);
        finish_file(index, std::move(r));
    }
    pump();
}

void BatchEngine::maybe_finish() {
    if (!running_ || !running_jobs_.empty()) return;
    if (!cancelling_ && measuring_album_) {
        after_album_measurement();
        if (!running_jobs_.empty()) return;
    }
    running_ = false;
    measured_.clear();
    listener_->batch_finished(cancelling_);
}

}  // namespace loudwise::batch
