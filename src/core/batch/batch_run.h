#pragma once
// Runs a batch: every row of the list through the same steps, several files at once on a job
// runner, the rows' statuses and values kept up to date on the thread that owns the run (the GUI
// thread in the window). An album batch measures every file first, then applies one gain to all.

#include "core/batch/album.h"
#include "core/batch/batch_table_model.h"
#include "core/jobs/runner.h"
#include "core/loudness/targets.h"

#include <QElapsedTimer>
#include <QObject>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace loudwise::settings {
class Config;
}

namespace loudwise::batch {

enum class BatchMode { Analyze, Normalize };
enum class ExistingOutputs { Replace, Skip };

struct BatchSettings {
    BatchMode mode = BatchMode::Analyze;
    QString ffmpeg;  // the ffmpeg program
    loudness::TargetValue target_lufs;
    loudness::TargetValue target_true_peak;
    QString lufs_preset_name;
    QString true_peak_preset_name;
    QString format_name;
    ExistingOutputs existing = ExistingOutputs::Replace;
    bool album = false;   // one gain for all files
    bool two_pass = false;  // measure first, then one linear gain where the ceiling allows it
    bool verify = false;    // measure each written file
    int jobs_at_once = 1;
    const settings::Config* log_config = nullptr;
};

// Half the cores, at least one.
int default_jobs_at_once();

// The rows whose output for `format_name` exists already.
int existing_output_count(const BatchList& list, const QString& format_name);

class BatchRun final : public QObject {
    Q_OBJECT
public:
    BatchRun(BatchTableModel& model, jobs::JobRunner& runner, QObject* parent = nullptr);
    ~BatchRun() override;  // ends its jobs' children; their late reports are dropped

    // Resets every row to waiting and starts. False (nothing changes) while running or when the
    // list is empty.
    bool start(const BatchSettings& settings);
    // Stops the files that run; the rest stay waiting. finished() follows when they have ended.
    void cancel();
    bool running() const { return running_; }

    int files_total() const { return total_rows_; }
    int files_finished() const;
    // Share of the batch's work done, 0..1, and the estimated seconds left (once it can be told).
    double fraction_done() const;
    std::optional<double> seconds_left() const;

    // The album of the last album batch, once measured; `album_unmeasurable` when its files held
    // nothing above the gates.
    const std::optional<AlbumGain>& album() const { return album_; }
    bool album_unmeasurable() const { return album_unmeasurable_; }

signals:
    // Rows or the batch's progress changed (the model has announced the rows already).
    void progress_changed();
    void finished();

private:
    enum class Step { Measure, Normalize };
    struct Task {
        quint64 row_id = 0;
        Step step = Step::Measure;
    };
    struct Running {
        Task task;
        jobs::JobId job = 0;
    };
    struct Plan {
        int steps = 1;
        int done = 0;
    };
    class Listener;
    struct Link;

    void pump();
    void start_task(const Task& task);
    void job_progress(quint64 token, const jobs::JobProgress& progress);
    void job_finished(quint64 token, const jobs::JobReport& report);
    void measure_finished(BatchRow& row, const jobs::JobReport& report);
    void normalize_finished(BatchRow& row, const jobs::JobReport& report);
    void fail(BatchRow& row, const jobs::JobReport& report);
    void step_done(BatchRow& row);
    void after_album_measurement();
    void maybe_finish();

    BatchTableModel& model_;
    jobs::JobRunner& runner_;
    std::shared_ptr<Link> link_;
    BatchSettings settings_;
    bool running_ = false;
    bool cancelling_ = false;
    bool measuring_album_ = false;
    std::deque<Task> queue_;
    std::map<quint64, Running> running_jobs_;  // by token
    std::map<quint64, Plan> plans_;            // by row id
    std::set<quint64> keep_output_;            // album rows whose existing output is kept
    quint64 next_token_ = 1;
    int total_rows_ = 0;
    QElapsedTimer clock_;
    std::optional<AlbumGain> album_;
    bool album_unmeasurable_ = false;
};

}  // namespace loudwise::batch
