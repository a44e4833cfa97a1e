#pragma once
// Runs the batch window's list through the engine (batch_engine.h): every row through the same
// steps, several files at once, the rows' statuses and values kept up to date on the thread that
// owns the run (the GUI thread in the window). An album batch measures every file first, then
// applies one gain to all.

#include "core/batch/album.h"
#include "core/batch/batch_engine.h"
#include "core/batch/batch_plan.h"
#include "core/batch/batch_table_model.h"
#include "core/batch/row_curves.h"
#include "core/jobs/runner.h"

#include <QObject>

#include <optional>
#include <vector>

namespace loudwise::batch {

// The rows whose output for `format_name` exists already.
int existing_output_count(const BatchList& list, const QString& format_name);

class BatchRun final : public QObject, private BatchListener {
    Q_OBJECT
public:
    BatchRun(BatchTableModel& model, jobs::JobRunner& runner, QObject* parent = nullptr);
    ~BatchRun() override;  // ends its jobs' children; their late reports are dropped

    // Resets every row to waiting and starts. False (nothing changes) while running or when the
    // list is empty.
    bool start(const BatchSettings& settings);
    // Stops the files that run and starts no other; finished() follows when they have ended, and
    // then every row the run did not end is cancelled.
    void cancel();
    bool running() const { return running_; }
    // The list gained or lost files: the last album no longer holds for it.
    void list_changed();

    int files_total() const { return engine_.files_total(); }
    // The rows done (succeeded, failed or skipped; a cancelled row is not done), and those cancelled.
    int files_finished() const;
    int files_cancelled() const;
    // Share of the batch's work done, 0..1, and the estimated seconds left (once it can be told).
    double fraction_done() const { return engine_.fraction_done(); }
    std::optional<double> seconds_left() const { return engine_.seconds_left(); }

    // The album of the last album batch, once measured, while the list holds the same files;
    // `album_unmeasurable` when its files held nothing above the gates.
    const std::optional<AlbumGain>& album() const { return album_; }
    bool album_unmeasurable() const { return album_unmeasurable_; }
    // What the last batch was started with (its mode among them).
    const BatchSettings& settings() const { return settings_; }

signals:
    // Rows or the batch's progress changed (the model has announced the rows already).
    void progress_changed();
    void finished();

private:
    void file_started(int index, BatchStep step) override;
    void file_progress(int index, const jobs::JobProgress& progress) override;
    void file_measured(int index, const jobs::JobReport& report) override;
    void file_finished(int index, const FileResult& result) override;
    void album_measured(const std::optional<AlbumGain>& album) override;
    void batch_finished(bool cancelled) override;
    // The row of the engine's file `index`, or nullptr; `changed` announces it.
    BatchRow* row_of(int index);
    void changed(int index);
    void failed(BatchRow& row, const FileResult& result);
    void normalized(BatchRow& row, const FileResult& result);
    void tagged(BatchRow& row, const FileResult& result);
    // The row's picture from the job's curves, with the run's target (an album's is the album's).
    void keep_curves(const BatchRow& row, const jobs::JobReport& report);

    BatchTableModel& model_;
    BatchEngine engine_;
    BatchSettings settings_;
    std::vector<quint64> ids_;  // the row of each of the engine's files
    RowCurves curves_;
    bool running_ = false;
    std::optional<AlbumGain> album_;
    bool album_unmeasurable_ = false;
};

}  // namespace loudwise::batch
