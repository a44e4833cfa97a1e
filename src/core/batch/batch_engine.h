#pragma once
// Many files through one engine, for the batch window and the command line alike. The plan
// (batch_plan.h) settles what becomes of each file before anything starts; the engine tells the
// files it settled at once, then runs the others several at a time on a job runner (an album is
// measured as a whole first, then its gain applied to each file) and tells each file as it ends, in
// the order of ending. It keeps nothing of a file that has ended, so a run's memory does not grow
// with the files done.
//
// The engine lives on the thread that starts it, which must run an event loop: the jobs' reports
// reach it there, and so every call of its listener comes on that thread.

#include "core/batch/album.h"
#include "core/batch/batch_plan.h"
#include "core/jobs/runner.h"
#include "core/loudness/meter.h"

#include <QElapsedTimer>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace loudwise::batch {

enum class BatchStep : quint8 { Measure, Work };

// How one file ended.
struct FileResult {
    jobs::JobStatus status = jobs::JobStatus::Success;  // Skipped for a file the plan skipped
    Disposition planned = Disposition::Run;
    QString input;
    QString output_file;  // the file written, or the one kept
    QStringList reason;   // why it failed or was skipped, the cause first; empty on success
    const jobs::JobReport* report = nullptr;           // the last job's report, if one ran (valid during the call)
    std::optional<loudness::LoudnessValues> measured;  // album: what its measurement found
    std::optional<double> album_gain_db;               // album: the gain of the album
    // The input as its last job found it (a results file records them); negative: no job read it.
    qint64 input_size = -1;
    qint64 input_mtime_ms = -1;
};

// Called on the engine's thread. The listener must outlive the run.
class BatchListener {
public:
    virtual ~BatchListener() = default;
    virtual void file_started(int index, BatchStep step) { (void)index, (void)step; }
    virtual void file_progress(int index, const jobs::JobProgress& progress) { (void)index, (void)progress; }
    // The tool's lines; only when the run was started with `lines` wanted.
    virtual void file_lines(int index, const QStringList& lines) { (void)index, (void)lines; }
    // Album: the file is measured and waits for the album's gain.
    virtual void file_measured(int index, const jobs::JobReport& report) { (void)index, (void)report; }
    // Once per file of this run's shard that has ended; a run cancelled leaves the others untold.
    virtual void file_finished(int index, const FileResult& result) = 0;
    // Album: every file is measured; nothing when no file held anything above the gates.
    virtual void album_measured(const std::optional<AlbumGain>& album) { (void)album; }
    // Last.
    virtual void batch_finished(bool cancelled) = 0;
};

struct RunOptions {
    int jobs_at_once = 1;
    bool album = false;  // measure every file first, as one programme, then do the work with its gain
    double album_target_lufs = -14;
    double album_ceiling_dbtp = -1;
    bool lines = false;  // the listener hears the tools' lines
};

class BatchEngine final : public QObject {
    Q_OBJECT
public:
    explicit BatchEngine(jobs::JobRunner& runner, QObject* parent = nullptr);
    ~BatchEngine() override;  // ends its jobs' children; their late reports are dropped

    // Tells the files `plan` settles, then starts the others. False (nothing happens) while a run
    // goes on or when `plan` does not match `inputs`. The run may have ended on return.
    bool start(const QStringList& inputs, std::vector<PlanEntry> plan, std::shared_ptr<const FileAction> action,
               const RunOptions& options, BatchListener& listener);
    // Stops the files that run and starts no other; batch_finished(true) follows when they have ended.
    void cancel();
    bool running() const { return running_; }

    // The files of this run (of its shard), those told, and the share of the work done, 0..1.
    int files_total() const { return files_total_; }
    int files_finished() const { return files_finished_; }
    double fraction_done() const;
    // The seconds left, once they can be told.
    std::optional<double> seconds_left() const;

    const std::optional<AlbumGain>& album() const { return album_; }
    bool album_unmeasurable() const { return album_unmeasurable_; }

    // What the plan made of the file, as it is told.
    FileResult planned_result(int index) const;

private:
    struct Running {
        int index = 0;
        BatchStep step = BatchStep::Work;
        jobs::JobId job = 0;
        double fraction = 0;
        qint64 input_size = -1;
        qint64 input_mtime_ms = -1;
    };
    struct Measured {
        std::vector<float> blocks;
        double true_peak_dbtp = 0;
        loudness::LoudnessValues values;
    };
    class JobListener;
    struct Link;

    void pump();
    bool start_job(int index, BatchStep step);
    void job_progress(quint64 token, const jobs::JobProgress& progress);
    void job_lines(quint64 token, const QStringList& lines);
    void job_finished(quint64 token, const jobs::JobReport& report);
    void after_album_measurement();
    void finish_file(int index, FileResult result);
    void step_done(int index);
    void maybe_finish();
    int steps_of(int index) const;

    jobs::JobRunner& runner_;
    std::shared_ptr<Link> link_;
    BatchListener* listener_ = nullptr;
    QStringList inputs_;
    std::vector<PlanEntry> plan_;
    std::shared_ptr<const FileAction> action_;
    RunOptions options_;
    // Per file: bit 7 told, bits 0..1 the steps done.
    std::vector<quint8> state_;
    bool running_ = false;
    bool cancelling_ = false;
    bool measuring_album_ = false;
    int cursor_ = 0;  // the next file to look at in the current phase
    std::map<quint64, Running> running_jobs_;  // by token
    quint64 next_token_ = 1;
    std::unordered_map<int, Measured> measured_;  // album: by file, until the gain is known
    std::optional<AlbumGain> album_;
    bool album_unmeasurable_ = false;
    int files_total_ = 0;
    int files_finished_ = 0;
    double credit_ = 0;  // files' worth of work done
    QElapsedTimer clock_;
};

}  // namespace loudwise::batch
