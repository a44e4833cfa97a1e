#include "core/batch/batch_run.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/output_formats.h"

#include <QMetaObject>
#include <QThread>

#include <cmath>
#include <mutex>

namespace loudwise::batch {

using i18n::get_text;

// What the listeners of the run's jobs post through; cleared when the run goes, so a late report
// of a job that outlived its run posts nothing.
struct BatchRun::Link {
    std::mutex mutex;
    BatchRun* run = nullptr;

    // The call runs on the run's thread, and only while the run exists (Qt drops calls posted to
    // an object that has gone).
    void post(std::function<void(BatchRun*)> call) {
        std::lock_guard lock(mutex);
        if (run)
            QMetaObject::invokeMethod(run, [target = run, call = std::move(call)] { call(target); },
                                      Qt::QueuedConnection);
    }
};

// One job's listener: its report goes to the run as it is; its progress is coalesced, so a job
// that reports often posts one call at a time, carrying the latest figure.
class BatchRun::Listener final : public jobs::JobListener, public std::enable_shared_from_this<Listener> {
public:
    Listener(std::shared_ptr<Link> link, quint64 token) : link_(std::move(link)), token_(token) {}

    void job_lines(const QStringList&) override {}

    void job_progress(const jobs::JobProgress& progress) override {
        {
            std::lock_guard lock(mutex_);
            latest_ = progress;
            if (posted_) return;
            posted_ = true;
        }
        link_->post([self = shared_from_this()](BatchRun* run) {
            jobs::JobProgress p;
            {
                std::lock_guard lock(self->mutex_);
                p = self->latest_;
                self->posted_ = false;
            }
            run->job_progress(self->token_, p);
        });
    }

    void job_finished(const jobs::JobReport& report) override {
        link_->post([token = token_, report](BatchRun* run) { run->job_finished(token, report); });
    }

private:
    std::shared_ptr<Link> link_;
    quint64 token_;
    std::mutex mutex_;
    jobs::JobProgress latest_;
    bool posted_ = false;
};

namespace {

QString first_line(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

QString last_line(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (!lines[i].trimmed().isEmpty()) return lines[i].trimmed();
    return {};
}

QString bounded_tail(const QString& text) {
    return text.size() > ROW_TOOL_OUTPUT_MAX_CHARS ? text.right(ROW_TOOL_OUTPUT_MAX_CHARS) : text;
}

}  // namespace

int default_jobs_at_once() { return qMax(1, QThread::idealThreadCount() / 2); }

int existing_output_count(const BatchList& list, const QString& format_name) {
    const loudness::OutputFormat* format = loudness::find_output_format(format_name);
    if (!format) return 0;
    int count = 0;
    for (const BatchRow& row : list.rows())
        count += loudness::path_exists(loudness::output_names(row.input, format->extension).output_file) ? 1 : 0;
    return count;
}

BatchRun::BatchRun(BatchTableModel& model, jobs::JobRunner& runner, QObject* parent)
    : QObject(parent), model_(model), runner_(runner), link_(std::make_shared<Link>()) {
    link_->run = this;
}

BatchRun::~BatchRun() {
    {
        std::lock_guard lock(link_->mutex);
        link_->run = nullptr;
    }
    for (const auto& [token, r] : running_jobs_) runner_.stop(r.job);
}

bool BatchRun::start(const BatchSettings& settings) {
    if (running_ || model_.list().empty()) return false;
    settings_ = settings;
    settings_.jobs_at_once = qMax(1, settings.jobs_at_once);
    running_ = true;
    cancelling_ = false;
    measuring_album_ = settings_.album;
    queue_.clear();
    plans_.clear();
    keep_output_.clear();
    album_.reset();
    album_unmeasurable_ = false;
    total_rows_ = model_.list().size();
    const loudness::OutputFormat* format = loudness::find_output_format(settings_.format_name);
    const bool normalize = settings_.mode == BatchMode::Normalize;
    std::set<QString> outputs;

    for (int i = 0; i < model_.list().size(); ++i) {
        BatchRow& row = model_.row(i);
        const QString input = row.input;
        const quint64 id = row.id;
        const double duration = row.duration_s;
        row = BatchRow{};
        row.id = id;
        row.input = input;
        row.duration_s = duration;
        Plan plan;
        // An analysis is one step; a normalisation measures its input itself (and the written file
        // when asked); an album is measured as a whole first.
        plan.steps = !normalize || !settings_.album ? 1 : 2;
        if (normalize && format) {
            row.output_file = loudness::output_names(row.input, format->extension).output_file;
            // song.wav and song.flac of one folder both become song-Normalized.wav: the second
            // would overwrite the first (and share its temporary file), so it is not written.
            if (!outputs.insert(path_key(row.output_file)).second) {
                row.status = RowStatus::Failed;
                row.message = get_text(QStringLiteral("batch_same_output_message"));
                row.output_file.clear();
            } else if (settings_.existing == ExistingOutputs::Skip && loudness::path_exists(row.output_file)) {
                row.message = get_text(QStringLiteral("batch_skipped_existing_message"));
                // An album still hears every file: a skipped file is part of the album's loudness.
                if (settings_.album)
                    keep_output_.insert(id);
                else
                    row.status = RowStatus::Skipped;
            }
        }
        plans_[id] = plan;
        if (row.status == RowStatus::Waiting)
            queue_.push_back({id, normalize && !settings_.album ? Step::Normalize : Step::Measure});
    }
    model_.all_rows_changed();
    clock_.start();
    pump();
    maybe_finish();
    emit progress_changed();
    return true;
}

void BatchRun::cancel() {
    if (!running_) return;
    cancelling_ = true;
    queue_.clear();
    for (const auto& [token, r] : running_jobs_) runner_.stop(r.job);
    maybe_finish();
}

int BatchRun::files_finished() const {
    int count = 0;
    for (const BatchRow& row : model_.list().rows()) count += is_finished(row.status) ? 1 : 0;
    return count;
}

double BatchRun::fraction_done() const {
    if (total_rows_ == 0) return 0;
    double sum = 0;
    for (const BatchRow& row : model_.list().rows()) {
        if (is_finished(row.status)) {
            sum += 1;
            continue;
        }
        const auto it = plans_.find(row.id);
        if (it == plans_.end() || it->second.steps <= 0) continue;
        sum += (it->second.done + row.progress) / it->second.steps;
    }
    return qBound(0.0, sum / total_rows_, 1.0);
}

std::optional<double> BatchRun::seconds_left() const {
    if (!running_ || !clock_.isValid()) return std::nullopt;
    const double f = fraction_done();
    const double elapsed = clock_.elapsed() / 1000.0;
    // Too early a guess is a wild one.
    if (f < 0.02 || elapsed < 1.0) return std::nullopt;
    return elapsed * (1 - f) / f;
}

void BatchRun::pump() {
    while (!cancelling_ && int(running_jobs_.size()) < settings_.jobs_at_once && !queue_.empty()) {
        const Task task = queue_.front();
        queue_.pop_front();
        start_task(task);
    }
}

void BatchRun::start_task(const Task& task) {
    const int index = model_.index_of(task.row_id);
    if (index < 0) return;
    BatchRow& row = model_.row(index);
    jobs::JobRequest r;
    r.ffmpeg = settings_.ffmpeg;
    r.log_config = settings_.log_config;
    r.log_writes = jobs::LogWrites::WholeEntry;  // several jobs write at once
    r.input = row.input;
    switch (task.step) {
    case Step::Measure:
        r.kind = settings_.album ? jobs::JobKind::BlockMeasurement : jobs::JobKind::Analysis;
        row.status = RowStatus::Measuring;
        break;
    case Step::Normalize:
        r.kind = jobs::JobKind::Normalization;
        r.target_lufs = settings_.target_lufs;
        r.target_true_peak = settings_.target_true_peak;
        r.format_name = settings_.format_name;
        r.lufs_preset_name = settings_.lufs_preset_name;
        r.true_peak_preset_name = settings_.true_peak_preset_name;
        r.gain_mode = settings_.two_pass ? jobs::GainMode::TwoPass : jobs::GainMode::Dynamic;
        if (settings_.album && album_) r.gain_db = album_->gain_db;
        r.verify_output = settings_.verify;
        row.status = RowStatus::Normalizing;
        break;
    }
    row.progress = 0;
    const quint64 token = next_token_++;
    const jobs::JobId job = runner_.start(std::move(r), std::make_shared<Listener>(link_, token));
    if (job == 0) {  // the runner is shutting down: the application is being left
        row.status = RowStatus::Cancelled;
        cancelling_ = true;
        queue_.clear();
    } else {
        running_jobs_[token] = {task, job};
    }
    model_.row_changed(index);
}

void BatchRun::job_progress(quint64 token, const jobs::JobProgress& progress) {
    const auto it = running_jobs_.find(token);
    if (it == running_jobs_.end()) return;
    const int index = model_.index_of(it->second.task.row_id);
    if (index < 0) return;
    BatchRow& row = model_.row(index);
    if (progress.seconds_total > 0) row.duration_s = progress.seconds_total;
    row.progress = progress.fraction();
    model_.row_changed(index);
    emit progress_changed();
}

void BatchRun::job_finished(quint64 token, const jobs::JobReport& report) {
    const auto it = running_jobs_.find(token);
    if (it == running_jobs_.end()) return;
    const Task task = it->second.task;
    running_jobs_.erase(it);
    const int index = model_.index_of(task.row_id);
    if (index >= 0) {
        BatchRow& row = model_.row(index);
        row.progress = 0;
        if (report.status == jobs::JobStatus::Cancel) {
            row.status = RowStatus::Cancelled;
            row.output_file.clear();
            row.message = get_text(QStringLiteral("batch_cancelled_message"));
        } else if (report.status != jobs::JobStatus::Success) {
            fail(row, report);
        } else if (task.step == Step::Measure) {
            measure_finished(row, report);
        } else {
            normalize_finished(row, report);
        }
        model_.row_changed(index);
    }
    pump();
    maybe_finish();
    emit progress_changed();
}

void BatchRun::fail(BatchRow& row, const jobs::JobReport& report) {
    row.status = RowStatus::Failed;
    row.output_file.clear();  // nothing was written
    // When the tool failed, its last line usually says why ("<input>: Invalid data found when
    // processing input"); the list shows that, without the path the row names already. The job's
    // own message leads the details.
    if (report.loudness) row.input_values = report.loudness->texts;  // measured before it failed
    QString why =
        report.status == jobs::JobStatus::Error && report.exit_code != 0 ? last_line(report.tool_output) : QString();
    if (why.startsWith(row.input + QStringLiteral(": "))) why = why.mid(row.input.size() + 2);
    row.message = why.isEmpty() ? first_line(report.message) : why;
    row.tool_output = first_line(report.message) + QStringLiteral("\n\n") + bounded_tail(report.tool_output);
}

void BatchRun::step_done(BatchRow& row) { ++plans_[row.id].done; }

void BatchRun::measure_finished(BatchRow& row, const jobs::JobReport& report) {
    step_done(row);
    row.input_values = report.analysis;
    if (settings_.album) row.blocks = report.block_loudness;
    if (settings_.mode == BatchMode::Analyze) {
        row.status = RowStatus::Done;
    } else if (!settings_.album) {
        row.status = RowStatus::Normalizing;
        queue_.push_front({row.id, Step::Normalize});  // finish the files begun before starting new ones
    } else {
        // Waiting for the album's gain, or skipped once it is known (its output stays).
        row.status = RowStatus::Waiting;
    }
}

void BatchRun::normalize_finished(BatchRow& row, const jobs::JobReport& report) {
    step_done(row);
    row.status = RowStatus::Done;
    row.output_file = report.output_file;
    // The album's rows show what the album's measurement read; the others what the job read.
    if (!settings_.album && report.loudness) row.input_values = report.loudness->texts;
    if (report.gain && report.gain->choice != loudness::GainChoice::Dynamic) row.gain_db = report.gain->gain_db;
    if (report.output_loudness) {
        row.output_i = report.output_loudness->texts.input_i;
        row.output_tp = report.output_loudness->texts.input_tp;
    }
    // What the job says about the gain it chose (an album's own gain is in its column already),
    // and a written file that misses its target.
    QStringList notes;
    if (!report.gain || report.gain->choice != loudness::GainChoice::Fixed) notes = report.notes;
    if (report.output_off_target) notes << report.off_target_message;
    row.message = notes.join(QLatin1Char(' '));
}

void BatchRun::after_album_measurement() {
    measuring_album_ = false;
    std::vector<const std::vector<float>*> blocks;
    std::vector<double> peaks;
    std::vector<int> measured;
    for (int i = 0; i < model_.list().size(); ++i) {
        const BatchRow& row = model_.list().at(i);
        if (!row.input_values || row.status == RowStatus::Failed || row.status == RowStatus::Cancelled) continue;
        measured.push_back(i);
        blocks.push_back(&row.blocks);
        bool ok = false;
        const double tp = row.input_values->input_tp.toDouble(&ok);
        if (ok) peaks.push_back(tp);
    }
    if (!measured.empty())
        album_ = album_gain(blocks, peaks, settings_.target_lufs.value, settings_.target_true_peak.value);
    album_unmeasurable_ = !measured.empty() && !album_;
    const bool normalize = settings_.mode == BatchMode::Normalize;
    for (const int i : measured) {
        BatchRow& row = model_.row(i);
        row.blocks = {};
        row.blocks.shrink_to_fit();
        if (album_) row.gain_db = album_->gain_db;
        if (!normalize) continue;
        if (!album_) {
            row.status = RowStatus::Failed;
            row.message = get_text(QStringLiteral("batch_album_unmeasurable_message"));
        } else if (keep_output_.count(row.id)) {
            row.status = RowStatus::Skipped;
        } else {
            queue_.push_back({row.id, Step::Normalize});
        }
    }
    model_.all_rows_changed();
    pump();
}

void BatchRun::maybe_finish() {
    if (!running_ || !running_jobs_.empty()) return;
    if (!cancelling_ && measuring_album_ && queue_.empty()) after_album_measurement();
    if (!running_jobs_.empty() || (!cancelling_ && !queue_.empty())) return;
    running_ = false;
    // Rows begun but not finished (an album measured but cancelled before its gain) wait again.
    for (int i = 0; i < model_.list().size(); ++i) {
        BatchRow& row = model_.row(i);
        if (row.status == RowStatus::Measuring || row.status == RowStatus::Normalizing) row.status = RowStatus::Waiting;
        row.progress = 0;
    }
    model_.all_rows_changed();
    emit progress_changed();
    emit finished();
}

}  // namespace loudwise::batch
