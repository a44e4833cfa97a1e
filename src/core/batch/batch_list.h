#pragma once
// The files of a batch and what became of each: the list itself, with its duplicate rule, and the
// folder scan that fills it.

#include "core/curve/curve_set.h"
#include "core/jobs/job.h"
#include "core/loudness/analysis_result.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <unordered_map>
#include <vector>

namespace loudwise::batch {

enum class RowStatus { Waiting, Measuring, Normalizing, Tagging, Done, Failed, Cancelled, Skipped };

// Whether a row's work has ended (done, failed, cancelled or skipped).
bool is_finished(RowStatus status);
// Whether a row counts as done in a batch's count: its work ended, and not by a cancel.
bool counts_as_done(RowStatus status);

// A row keeps at most this much of a tool's output (its end), for the details of a failure.
inline constexpr qsizetype ROW_TOOL_OUTPUT_MAX_CHARS = 16 * 1024;

struct BatchRow {
    quint64 id = 0;
    QString input;                 // the absolute path
    double duration_s = -1;        // from the tool's "Duration:" line; negative while unknown
    RowStatus status = RowStatus::Waiting;
    // How the last run ended the row, in the command line's status words (jobs::status_word);
    // nothing while it has not ended.
    std::optional<jobs::JobStatus> ended;
    double progress = 0;           // fraction of the current step, 0..1
    std::optional<loudness::AnalysisResult> input_values;  // I, TP, LRA as the tool wrote them
    QString output_i;              // of the written file, when it was measured
    QString output_tp;
    std::optional<double> gain_db;  // the album gain applied
    QString output_file;           // the file this run wrote; empty until it is written
    QString message;               // why it failed or was skipped
    QString tool_output;           // the end of the failing tool's output
    // The loudness curves of the input and the written file, for the details' picture; none while
    // the run keeps no curves.
    std::shared_ptr<const curve::CurveSet> curves;
};

// The key under which two paths count as the same file: the canonical path when the file exists
// (links and "." or ".." resolved), else the cleaned absolute path; without case on Windows.
QString path_key(const QString& path);

// Path keys with the index each came with, holding 128 bits of each key's hash, so that a
// hundred thousand of them take a few megabytes.
class PathKeyIndex {
public:
    // Adds `key` with `index` and returns -1; an equal key added before keeps its index, returned.
    int insert(const QString& key, int index);
    // The index of an equal key, or -1.
    int find(const QString& key) const;
    void clear();

private:
    struct Digest {
        quint64 high = 0;
        quint64 low = 0;
        bool operator==(const Digest& o) const { return high == o.high && low == o.low; }
    };
    struct DigestHash {
        std::size_t operator()(const Digest& d) const { return std::size_t(d.high ^ (d.low * 0x9e3779b97f4a7c15ULL)); }
    };
    static Digest digest_of(const QString& key);
    std::unordered_map<Digest, int, DigestHash> keys_;
};

struct AddResult {
    int added = 0;
    int duplicates = 0;  // already in the list, or given twice
};

class BatchList {
public:
    // Adds each path not yet in the list, at the end, in the order given.
    AddResult add(const QStringList& paths);
    void remove_ids(const QList<quint64>& ids);
    void clear();

    int size() const { return int(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    BatchRow& at(int index) { return rows_[std::size_t(index)]; }
    const BatchRow& at(int index) const { return rows_[std::size_t(index)]; }
    // The row's index, or -1.
    int index_of(quint64 id) const;
    const std::vector<BatchRow>& rows() const { return rows_; }

private:
    std::vector<BatchRow> rows_;
    QStringList keys_;  // path_key of each row, in row order
    QSet<QString> key_set_;
    quint64 next_id_ = 1;
};

// Whether the file name has one of the extensions the file chooser offers as audio files, or is an
// Opus file (".opus"), which the chooser offers under all files.
bool is_audio_file_name(const QString& name);

// A folder scan returns at most this many files.
inline constexpr int FOLDER_SCAN_MAX_FILES = 100000;

// The audio files in `folder` (and its subfolders when `recursive`), in path order, each as the
// folder was given followed by its place below it. This program's own outputs
// ("...-Normalized.ext") and temporary files are left out: a folder normalised once would
// otherwise bring its outputs back for a second round. With `take_outputs` the outputs are taken
// (tagging them is what a user may want), the temporary files never.
QStringList scan_folder(const QString& folder, bool recursive, int max_files = FOLDER_SCAN_MAX_FILES,
                        bool take_outputs = false);

struct CollectedInputs {
    QStringList files;
    int duplicates = 0;      // given twice (or found again below another folder given): taken once
    bool too_many = false;   // the limit was reached and the rest left out
};

// The inputs of a run from the paths given: a folder brings its audio files (scan_folder), anything
// else is taken as a file, whatever it is (the plan looks at it). Each file once, by path_key, in
// the order given; at most `max_files`.
CollectedInputs collect_inputs(const QStringList& paths, bool recursive, int max_files, bool take_outputs = false);

}  // namespace loudwise::batch
