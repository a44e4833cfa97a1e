#pragma once
// The job model: what a caller asks for (a request), what a job tells while it runs (a listener) and
// how it ended (a report). A job never reads a widget or any application-wide state: everything it
// needs is in its request, and everything it says goes through its listener.

#include "core/loudness/analysis_result.h"
#include "core/loudness/meter.h"
#include "core/loudness/targets.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace loudwise::settings {
class Config;
}

namespace loudwise::jobs {

// BlockMeasurement: the analysis's values and curves (so the album's gating blocks) of the input as
// a normalisation's output carries it (48 kHz, two channels), or as it is stored with
// measure_as_stored. Tagging: the file measured (unless its values are given) and its loudness
// written into its tags, the audio untouched.
enum class JobKind { Analysis, Normalization, BlockMeasurement, Tagging };

// How a normalisation finds its gain. Dynamic: the dynamic normaliser in one pass (inputs shorter
// than 3 s get one linear gain). TwoPass: one linear gain from the measurement, with a true-peak
// limiter where that gain would pass the ceiling.
enum class GainMode { Dynamic, TwoPass };

enum class JobStatus { Success, Error, Cancel, FileNotFound, UnknownError, Skipped };

// "Success", "Error", "Cancel", "FileNotFound", "UnknownError", "Skipped": the words the window's
// completion report and the command line's JSON use.
QString status_word(JobStatus status);

// How a job writes its log entry. Pieces: each piece as it happens (one job at a time, as the window
// runs them). WholeEntry: the pieces are collected and written in one write at the end, so the
// entries of jobs that run at the same time never interleave.
enum class LogWrites { Pieces, WholeEntry };

struct JobRequest {
    JobKind kind = JobKind::Analysis;
    QString input;   // the input path, used unchanged
    QString ffmpeg;  // the ffmpeg program (a path, or a bare name looked up on PATH)

    // Normalisation only: the two targets, the output format's name and, for the log's start
    // message, the names of the chosen presets.
    loudness::TargetValue target_lufs;
    loudness::TargetValue target_true_peak;
    QString format_name;
    QString lufs_preset_name;
    QString true_peak_preset_name;
    GainMode gain_mode = GainMode::Dynamic;
    // Normalisation with this one linear gain (dB) in place of the loudness filter: an album's gain.
    // Applied as it is, whatever the mode.
    std::optional<double> gain_db;
    // Measure the written file once more, as it lies on the disk (a lossy one is always measured so).
    bool verify_output = false;
    // Where the normalisation writes: the output, and the temporary file written first and renamed
    // to it. Both or neither; empty: beside the input, as output_names() names them.
    QString output_file;
    QString temporary_file;

    // Block measurement: of the file as it is stored (its own rate and channels), not as a
    // normalisation's output carries it (48 kHz, two channels).
    bool measure_as_stored = false;

    // Tagging: the file's values when an album's measurement has them already (else the job
    // measures it), the album's loudness and highest true peak for the album tags, and whether a
    // file tagged for the reference already is tagged again.
    std::optional<loudness::LoudnessValues> known_loudness;
    std::optional<double> album_lufs;
    std::optional<double> album_peak_dbtp;
    bool force_tags = false;

    // The log settings; no log is written without them. The settings object must outlive the job.
    const settings::Config* log_config = nullptr;
    LogWrites log_writes = LogWrites::Pieces;
};

struct JobReport {
    JobKind kind = JobKind::Analysis;
    JobStatus status = JobStatus::UnknownError;
    QString input;
    QString output_file;                              // normalisation: the output path (also on failure)
    std::optional<loudness::AnalysisResult> analysis;  // analysis: the measured values as the window shows them
    // The measured values as numbers, with their curves every 100 ms (the gating blocks of an album
    // among them); normalisation: the input's, as the output carries it (48 kHz, two channels).
    std::optional<loudness::LoudnessValues> loudness;
    // Normalisation: what was applied (the gain when it was one linear gain), and the sentences that
    // tell it, for the completion.
    std::optional<loudness::GainPlan> gain;
    QStringList notes;
    // What the normalisation wrote, with its curves: measured as the run wrote it (a lossy file as
    // it decodes), and whether it misses the target by more than VERIFY_LOUDNESS_TOLERANCE_LU or the
    // ceiling by more than VERIFY_PEAK_TOLERANCE_DB (the file is kept, and the message says so).
    std::optional<loudness::LoudnessValues> output_loudness;
    bool output_off_target = false;
    QString off_target_message;
    // The one-pass method missed: doing it again with two passes is worth offering.
    bool two_pass_suggested = false;
    int exit_code = 0;                                // the exit status of a tool that ran to its end (not crashed)
    QString message;                                  // the failure's message (empty on success and cancel)
    QString tool_output;                              // everything the tool wrote to standard error
    // Tagging: the loudness fields the file holds now (key, text), and its format as read
    // ("MP3, ID3v2.3"); empty when nothing was written.
    QMap<QString, QString> tags_written;
    QString tag_format;
};

inline constexpr double VERIFY_LOUDNESS_TOLERANCE_LU = 0.5;
inline constexpr double VERIFY_PEAK_TOLERANCE_DB = 0.3;

// The fraction of the input done, from the tool's "Duration:" and "time=" lines.
struct JobProgress {
    double seconds_done = 0;
    double seconds_total = 0;  // 0: the duration is not known
    double fraction() const { return seconds_total > 0 ? qBound(0.0, seconds_done / seconds_total, 1.0) : 0.0; }
};

// Called from the job's worker thread. A listener must not block for long: the tool's output waits.
class JobListener {
public:
    virtual ~JobListener() = default;
    // The tool's lines (decoded, not stripped), in the order read, several at a time.
    virtual void job_lines(const QStringList& lines) = 0;
    // Whenever the tool reports how far it has come.
    virtual void job_progress(const JobProgress& progress) { (void)progress; }
    // Once, last.
    virtual void job_finished(const JobReport& report) = 0;
};

}  // namespace loudwise::jobs
