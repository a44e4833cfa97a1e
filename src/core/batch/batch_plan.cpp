#include "core/batch/batch_plan.h"

#include "core/batch/batch_list.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/output_formats.h"

#include <QDir>
#include <QThread>


namespace loudwise::batch {

using i18n::get_text;

int default_jobs_at_once() { return qMax(1, QThread::idealThreadCount() / 2); }

namespace {

jobs::JobRequest common_request(const BatchSettings& settings, const QString& input,
                                jobs::JobKind kind = jobs::JobKind::BlockMeasurement) {
    jobs::JobRequest r;
    r.kind = kind;
    r.ffmpeg = settings.ffmpeg;
    r.input = input;
    r.log_config = settings.log_config;
    r.log_writes = jobs::LogWrites::WholeEntry;  // several jobs write at once
    return r;
}

class AnalyzeAction final : public FileAction {
public:
    explicit AnalyzeAction(BatchSettings settings) : settings_(std::move(settings)) {}
    QString output_file(const QString&) const override { return {}; }
    std::optional<jobs::JobRequest> request(const QString& input, const AlbumGain* album,
                                            const loudness::LoudnessValues*) const override {
        if (album || settings_.album) return std::nullopt;  // the album's measurement told everything
        return common_request(settings_, input, jobs::JobKind::Analysis);
    }
    jobs::JobRequest album_measurement(const QString& input) const override { return common_request(settings_, input); }
    bool applies_album_gain() const override { return false; }
    QString settings_text() const override {
        // An album's figures depend on its targets only through the gain it reports.
        return settings_.album ? QStringLiteral("analyze album lufs=%1 tp=%2").arg(settings_.target_lufs.text, settings_.target_true_peak.text)
                               : QStringLiteral("analyze");
    }

private:
    BatchSettings settings_;
};

class NormalizeAction final : public FileAction {
public:
    NormalizeAction(BatchSettings settings, const QStringList& inputs)
        : settings_(std::move(settings)), format_(loudness::find_output_format(settings_.format_name)),
          token_(loudness::new_run_token()) {
        if (!settings_.output_folder.isEmpty()) {
            folder_ = QDir::cleanPath(QFileInfo(settings_.output_folder).absoluteFilePath());
            root_ = common_folder(inputs);
        }
    }

    QString output_file(const QString& input) const override {
        if (!format_) return {};
        if (settings_.output_folder.isEmpty()) return loudness::output_names(input, format_->extension).output_file;
        // The same place below the output folder as below the inputs' common folder.
        const QString absolute = QDir::cleanPath(QFileInfo(input).absoluteFilePath());
        QString relative = root_.isEmpty() ? QString(absolute).remove(QLatin1Char(':')) : QDir(root_).relativeFilePath(absolute);
        while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
        return loudness::output_names(folder_ + QLatin1Char('/') + relative, format_->extension).output_file;
    }

    std::optional<jobs::JobRequest> request(const QString& input, const AlbumGain* album,
                                            const loudness::LoudnessValues*) const override {
        jobs::JobRequest r = common_request(settings_, input, jobs::JobKind::Normalization);
        r.target_lufs = settings_.target_lufs;
        r.target_true_peak = settings_.target_true_peak;
        r.format_name = settings_.format_name;
        r.lufs_preset_name = settings_.lufs_preset_name;
        r.true_peak_preset_name = settings_.true_peak_preset_name;
        r.gain_mode = settings_.two_pass ? jobs::GainMode::TwoPass : jobs::GainMode::Dynamic;
        if (album) r.gain_db = album->gain_db;
        r.verify_output = settings_.verify;
        r.output_file = output_file(input);
        if (!r.output_file.isEmpty()) r.temporary_file = loudness::run_temporary_file(r.output_file, token_);
        return r;
    }
    jobs::JobRequest album_measurement(const QString& input) const override { return common_request(settings_, input); }
    bool applies_album_gain() const override { return true; }
    QString settings_text() const override {
        return QStringLiteral("normalize lufs=%1 tp=%2 format=%3 two_pass=%4 verify=%5 album=%6 output_folder=%7")
            .arg(settings_.target_lufs.text, settings_.target_true_peak.text, settings_.format_name)
            .arg(int(settings_.two_pass))
            .arg(int(settings_.verify))
            .arg(int(settings_.album))
            .arg(folder_);
    }

private:
    BatchSettings settings_;
    const loudness::OutputFormat* format_ = nullptr;
    QString token_;
    QString folder_;
    QString root_;
};

// Writes each file's loudness into its own tags: no output of its own, so the output rules do not
// apply (and a normalised output is a file like any other to tag). An album's files get the
// album's loudness and highest true peak beside their own values, both from the album's measurement.
class TagAction final : public FileAction {
public:
    explicit TagAction(BatchSettings settings) : settings_(std::move(settings)) {}
    QString output_file(const QString&) const override { return {}; }
    std::optional<jobs::JobRequest> request(const QString& input, const AlbumGain* album,
                                            const loudness::LoudnessValues* measured) const override {
        jobs::JobRequest r = common_request(settings_, input, jobs::JobKind::Tagging);
        r.force_tags = settings_.force_tags;
        if (album) {
            r.album_lufs = album->loudness_lufs;
            r.album_peak_dbtp = album->max_true_peak_dbtp;
        }
        if (measured) r.known_loudness = *measured;
        return r;
    }
    // The file as a player plays it: its own peaks, not those of a two-channel 48 kHz copy.
    jobs::JobRequest album_measurement(const QString& input) const override {
        jobs::JobRequest r = common_request(settings_, input);
        r.measure_as_stored = true;
        return r;
    }
    bool applies_album_gain() const override { return true; }
    QString settings_text() const override {
        return QStringLiteral("tag album=%1 force=%2").arg(int(settings_.album)).arg(int(settings_.force_tags));
    }

private:
    BatchSettings settings_;
};

}  // namespace

std::shared_ptr<const FileAction> make_file_action(const BatchSettings& settings, const QStringList& inputs) {
    switch (settings.mode) {
    case BatchMode::Normalize: return std::make_shared<NormalizeAction>(settings, inputs);
    case BatchMode::Tag: return std::make_shared<TagAction>(settings);
    case BatchMode::Analyze: break;
    }
    return std::make_shared<AnalyzeAction>(settings);
}

namespace {

bool holds(const QString& folder, const QString& path) {
    return path == folder || (path.startsWith(folder) &&
                              (folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/')));
}

// "/a/b" gives "/a", "/a" gives "/", "C:/a" gives "C:/"; a root gives itself.
QString parent_folder(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'), folder.endsWith(QLatin1Char('/')) ? -2 : -1);
    if (slash < 0) return folder;
    const QString parent = folder.left(slash);
    if (parent.isEmpty() || parent.endsWith(QLatin1Char(':'))) return parent + QLatin1Char('/');
    return parent;
}

}  // namespace

QString common_folder(const QStringList& inputs) {
    QString common;
    for (const QString& input : inputs) {
        const QString folder = QDir::cleanPath(QFileInfo(input).absolutePath());
        if (common.isEmpty()) {
            common = folder;
            continue;
        }
        while (!holds(common, folder)) {
            const QString parent = parent_folder(common);
            if (parent == common) return {};  // no folder holds both
            common = parent;
        }
    }
    return common;
}

int shard_of(const QString& path, int count) {
    if (count <= 1) return 0;
    // FNV-1a over the cleaned path's UTF-8: stable across runs, machines and Qt versions (qHash is seeded).
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : QDir::cleanPath(path).toUtf8()) {
        hash ^= quint8(byte);
        hash *= 1099511628211ULL;
    }
    return int(hash % quint64(count));
}

bool is_runnable(Disposition what) { return what == Disposition::Run || what == Disposition::Replace; }

bool is_failure(Disposition what) {
    switch (what) {
    case Disposition::Missing:
    case Disposition::NotAFile:
    case Disposition::Unreadable:
    case Disposition::SameOutput:
    case Disposition::OutputIsInput: return true;
    default: return false;
    }
}

bool is_measured_for_album(Disposition what) {
    return is_runnable(what) || what == Disposition::KeepOutput || what == Disposition::DoneBefore ||
           what == Disposition::OtherShard;
}

QString disposition_message(Disposition what) {
    const char* key = nullptr;
    switch (what) {
    case Disposition::Run:
    case Disposition::Replace:
    case Disposition::OtherShard: return {};
    case Disposition::KeepOutput: key = "batch_skipped_existing_message"; break;
    case Disposition::DoneBefore: key = "batch_done_before_message"; break;
    case Disposition::OwnOutput: key = "batch_own_file_message"; break;
    case Disposition::Missing: key = "batch_input_missing_message"; break;
    case Disposition::NotAFile: key = "batch_input_not_a_file_message"; break;
    case Disposition::Unreadable: key = "batch_input_unreadable_message"; break;
    case Disposition::SameOutput: key = "batch_same_output_message"; break;
    case Disposition::OutputIsInput: key = "batch_output_is_input_message"; break;
    }
    return get_text(QLatin1String(key));
}

std::vector<PlanEntry> plan_files(const QStringList& inputs, const FileAction& action, const PlanRules& rules) {
    std::vector<PlanEntry> plan(std::size_t(inputs.size()));
    const bool sharded = rules.shard.count > 1;

    // The inputs themselves: what can be read, and where each really is.
    PathKeyIndex input_keys;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        PlanEntry& e = plan[std::size_t(i)];
        e.mine = !sharded || shard_of(inputs[i], rules.shard.count) == rules.shard.index;
        const QFileInfo info(inputs[i]);
        if (!info.exists())
            e.what = Disposition::Missing;
        else if (!info.isFile())
            e.what = Disposition::NotAFile;
        else if (!info.isReadable())
            e.what = Disposition::Unreadable;
        else if (rules.skip_own_outputs &&
                 (loudness::is_own_temporary_name(inputs[i]) ||
                  (loudness::is_own_file_name(inputs[i]) && !action.output_file(inputs[i]).isEmpty())))
            e.what = Disposition::OwnOutput;
        else
            input_keys.insert(path_key(inputs[i]), int(i));
    }

    // Their outputs, in order, over every shard: the first of two inputs with one output writes it.
    PathKeyIndex output_keys;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        PlanEntry& e = plan[std::size_t(i)];
        if (e.what != Disposition::Run) continue;
        const QString output = action.output_file(inputs[i]);
        if (output.isEmpty()) continue;
        const QString key = path_key(output);
        if (const int first = output_keys.insert(key, int(i)); first >= 0) {
            e.what = Disposition::SameOutput;
            e.other = first;
        } else if (const int input = input_keys.find(key); input >= 0) {
            e.what = Disposition::OutputIsInput;
            e.other = input;
        }
    }
    input_keys.clear();
    output_keys.clear();

    for (qsizetype i = 0; i < inputs.size(); ++i) {
        PlanEntry& e = plan[std::size_t(i)];
        if (e.what != Disposition::Run) continue;
        if (!e.mine) {
            e.what = Disposition::OtherShard;
        } else if (rules.done_before && rules.done_before(inputs[i], QFileInfo(inputs[i]))) {
            e.what = Disposition::DoneBefore;
        } else if (const QString output = action.output_file(inputs[i]); !output.isEmpty() && loudness::path_exists(output)) {
            e.what = rules.existing == ExistingOutputs::Skip ? Disposition::KeepOutput : Disposition::Replace;
        }
    }
    return plan;
}

}  // namespace loudwise::batch
