#pragma once
// What becomes of each file of a batch, settled before anything starts. An action says what to do
// with one file (analyse it, normalise it, write its loudness into its tags) and which file it
// writes; the plan applies the rules that keep a batch from harming its own files: an input that is
// missing, unreadable or no regular file (a pipe would hang the tool) fails at once; the program's
// own outputs are left out; of two inputs that would write one output the first is written and the
// second fails; an output that would replace another input is not written; an existing output is
// replaced or kept; a file done in an earlier run, or another shard's, is not done here.

#include "core/batch/album.h"
#include "core/jobs/job.h"
#include "core/loudness/targets.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace loudwise::settings {
class Config;
}

namespace loudwise::batch {

enum class BatchMode { Analyze, Normalize, Tag };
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
    bool album = false;     // one gain for all files
    bool two_pass = false;  // measure first, then one linear gain where the ceiling allows it
    bool verify = false;    // measure each written file
    bool force_tags = false;  // tag: write again where tags for the reference are there already
    int jobs_at_once = 1;
    // The outputs go below this folder, mirroring the inputs' folders below the deepest folder that
    // holds them all; empty: beside each input.
    QString output_folder;
    const settings::Config* log_config = nullptr;  // no log without it (it knows the log folder)
};

// Half the cores, at least one.
int default_jobs_at_once();

// What the engine does with each file. Made once per run, used on the engine's thread.
class FileAction {
public:
    virtual ~FileAction() = default;
    // The file this action writes for `input`; empty when it writes none of its own. The plan's
    // rules for outputs apply to it.
    virtual QString output_file(const QString& input) const = 0;
    // The job that does the work for `input`. In an album batch `album` is the album's gain once
    // measured, and `measured` what the album's measurement found for the file; nothing when the
    // album's measurement was all there was to do.
    virtual std::optional<jobs::JobRequest> request(const QString& input, const AlbumGain* album,
                                                    const loudness::LoudnessValues* measured = nullptr) const = 0;
    // The album's measurement of `input` (a block measurement).
    virtual jobs::JobRequest album_measurement(const QString& input) const = 0;
    // Whether an album batch applies the album's gain to each file (a file the album could not
    // be measured for then fails), or only tells it.
    virtual bool applies_album_gain() const = 0;
    // What decides a file's result, as text (for the settings hash of a results file).
    virtual QString settings_text() const = 0;
};

// The action of `settings.mode`. `inputs` are all the inputs of the run (for the common folder of
// an output folder); the action draws a new token for its temporary files.
std::shared_ptr<const FileAction> make_file_action(const BatchSettings& settings, const QStringList& inputs);

// The deepest folder holding every input (absolute, cleaned); empty when there is none (inputs on
// two drives).
QString common_folder(const QStringList& inputs);

// A stable share of the inputs: `index` of `count`, from the path's text alone, so every machine
// that is given the same paths takes the same share.
struct Shard {
    int index = 0;
    int count = 1;
};
int shard_of(const QString& path, int count);

enum class Disposition : quint8 {
    Run,            // to be done
    Replace,        // to be done; its output exists and is replaced once the new one is complete
    KeepOutput,     // skipped: its output exists and is kept (an album still measures it)
    DoneBefore,     // skipped: a results file records it as done with these settings
    OwnOutput,      // skipped: a file this program wrote
    OtherShard,     // another shard's (an album still measures it)
    Missing,        // fails: it does not exist
    NotAFile,       // fails: a folder, a pipe, a device
    Unreadable,     // fails: no permission to read it
    SameOutput,     // fails: an earlier input writes the same output
    OutputIsInput,  // fails: its output would replace another input
};

// Whether a file of that disposition gets a job; whether it is a failure; whether an album measures it.
bool is_runnable(Disposition what);
bool is_failure(Disposition what);
bool is_measured_for_album(Disposition what);

// The catalogue text that tells why a file is skipped or fails; empty for the runnable ones.
QString disposition_message(Disposition what);

struct PlanEntry {
    Disposition what = Disposition::Run;
    bool mine = true;  // of this run's shard
    int other = -1;    // SameOutput, OutputIsInput: the input it meets
};

struct PlanRules {
    ExistingOutputs existing = ExistingOutputs::Replace;
    // Inputs named as this program's outputs are skipped (where an action writes outputs), and its
    // temporary files (always): a shell's "dir/*" brings them in again.
    bool skip_own_outputs = false;
    Shard shard;
    // Whether an earlier run did the file already (resume); `info` is the input's.
    std::function<bool(const QString& input, const QFileInfo& info)> done_before;
};

// The disposition of each input, in order. Inputs are expected once each (duplicates removed).
// Collisions are settled over every input, whatever its shard, so all shards agree.
std::vector<PlanEntry> plan_files(const QStringList& inputs, const FileAction& action, const PlanRules& rules);

}  // namespace loudwise::batch
