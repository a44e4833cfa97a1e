#include "core/batch/batch_run.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/failure_text.h"
#include "core/jobs/report_curves.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/output_formats.h"
#include "core/tags/tag_values.h"

namespace loudwise::batch {

using i18n::get_text;

namespace {

QString first_line(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

QString bounded_tail(const QString& text) {
    return text.size() > ROW_TOOL_OUTPUT_MAX_CHARS ? text.right(ROW_TOOL_OUTPUT_MAX_CHARS) : text;
}

}  // namespace

int existing_output_count(const BatchList& list, const QString& format_name) {
    const loudness::OutputFormat* format = loudness::find_output_format(format_name);
    if (!format) return 0;
    int count = 0;
    for (const BatchRow& row : list.rows())
        count += loudness::path_exists(loudness::output_names(row.input, format->extension).output_file) ? 1 : 0;
    return count;
}

BatchRun::BatchRun(BatchTableModel& model, jobs::JobRunner& runner, QObject* parent)
    : QObject(parent), model_(model), engine_(runner) {}

BatchRun::~BatchRun() = default;

bool BatchRun::start(const BatchSettings& settings) {
    if (running_ || model_.list().empty()) return false;
    settings_ = settings;
    curves_.clear();  // every row starts afresh, without its curves
    QStringList inputs;
    ids_.clear();
    for (int i = 0; i < model_.list().size(); ++i) {
        BatchRow& row = model_.row(i);
        BatchRow fresh;
        fresh.id = row.id;
        fresh.input = row.input;
        fresh.duration_s = row.duration_s;
        row = std::move(fresh);
        inputs << row.input;
        ids_.push_back(row.id);
    }
    const auto action = make_file_action(settings_, inputs);
    PlanRules rules;
    rules.existing = settings_.existing;
    std::vector<PlanEntry> plan = plan_files(inputs, *action, rules);
    // A row names an output only once this run has written it: a file an earlier run left there,
    // with other settings perhaps, is not this run's result.
    model_.all_rows_changed();
    album_.reset();
    album_unmeasurable_ = false;

    RunOptions options;
    options.jobs_at_once = settings_.jobs_at_once;
    options.album = settings_.album;
    options.album_target_lufs = settings_.target_lufs.value;
    options.album_ceiling_dbtp = settings_.target_true_peak.value;
    running_ = true;
    engine_.start(inputs, std::move(plan), action, options, *this);
    emit progress_changed();
    return true;
}

void BatchRun::cancel() { engine_.cancel(); }

int BatchRun::files_finished() const {
    int count = 0;
    for (const BatchRow& row : model_.list().rows()) count += counts_as_done(row.status) ? 1 : 0;
    return count;
}

int BatchRun::files_cancelled() const {
    int count = 0;
    for (const BatchRow& row : model_.list().rows()) count += row.status == RowStatus::Cancelled ? 1 : 0;
    return count;
}

void BatchRun::list_changed() {
    if (running_) return;
    album_.reset();
    album_unmeasurable_ = false;
}

BatchRow* BatchRun::row_of(int index) {
    if (index < 0 || std::size_t(index) >= ids_.size()) return nullptr;
    // The list does not change while a batch runs, so the file's index is its row's.
    if (index < model_.list().size() && model_.row(index).id == ids_[std::size_t(index)]) return &model_.row(index);
    const int at = model_.index_of(ids_[std::size_t(index)]);
    return at < 0 ? nullptr : &model_.row(at);
}

void BatchRun::changed(int index) {
    const int at = index < model_.list().size() && model_.row(index).id == ids_[std::size_t(index)]
                       ? index
                       : model_.index_of(ids_[std::size_t(index)]);
    if (at >= 0) model_.row_changed(at);
    emit progress_changed();
}

void BatchRun::file_started(int index, BatchStep step) {
    BatchRow* row = row_of(index);
    if (!row) return;
    if (step == BatchStep::Measure || settings_.mode == BatchMode::Analyze)
        row->status = RowStatus::Measuring;
    else
        row->status = settings_.mode == BatchMode::Tag ? RowStatus::Tagging : RowStatus::Normalizing;
    row->progress = 0;
    changed(index);
}

void BatchRun::file_progress(int index, const jobs::JobProgress& progress) {
    BatchRow* row = row_of(index);
    if (!row) return;
    if (progress.seconds_total > 0) row->duration_s = progress.seconds_total;
    row->progress = progress.fraction();
    changed(index);
}

void BatchRun::file_measured(int index, const jobs::JobReport& report) {
    BatchRow* row = row_of(index);
    if (!row) return;
    row->progress = 0;
    row->input_values = report.analysis;
    // An analysis is done once measured; a normalisation waits for the album's gain.
    row->status = settings_.mode == BatchMode::Analyze ? RowStatus::Done : RowStatus::Waiting;
    changed(index);
}

void BatchRun::failed(BatchRow& row, const FileResult& result) {
    row.status = RowStatus::Failed;
    row.output_file.clear();  // nothing was written
    if (!result.report) {
        row.message = result.reason.value(0);
        return;
    }
    const jobs::JobReport& report = *result.report;
    if (report.loudness) row.input_values = report.loudness->texts;  // measured before it failed
    // When the tool failed, its last line usually says why; the list shows that, without the path the
    // row names already. The job's own message leads the details.
    row.message = jobs::failure_reason(report, 1).value(0);
    row.tool_output = first_line(report.message) + QStringLiteral("\n\n") + bounded_tail(report.tool_output);
}

void BatchRun::normalized(BatchRow& row, const FileResult& result) {
    const jobs::JobReport& report = *result.report;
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

// The tags are written into the file itself, which is so its output; the gain column shows the gain
// a player applies (the album's in an album batch).
void BatchRun::tagged(BatchRow& row, const FileResult& result) {
    const jobs::JobReport& report = *result.report;
    row.status = RowStatus::Done;
    row.output_file = row.input;
    if (report.analysis) row.input_values = report.analysis;
    const std::optional<loudness::LoudnessValues> values = result.measured ? result.measured : report.loudness;
    if (const auto& album = engine_.album(); album && settings_.album)
        row.gain_db = tags::REPLAYGAIN_REFERENCE_LUFS - album->loudness_lufs;
    else if (values)
        row.gain_db = tags::REPLAYGAIN_REFERENCE_LUFS - values->integrated_lufs;
    // The list says that and where; the details say what.
    row.message = get_text(QStringLiteral("tag_written_short_message"), {{QStringLiteral("format"), report.tag_format}});
    QStringList fields;
    for (auto it = report.tags_written.begin(); it != report.tags_written.end(); ++it)
        fields << it.key() + QStringLiteral(" = ") + it.value();
    row.tool_output = fields.join(QLatin1Char('\n'));
}

void BatchRun::file_finished(int index, const FileResult& result) {
    BatchRow* row = row_of(index);
    if (!row) return;
    row->progress = 0;
    // A tagging's gain column shows the gain written (set below), never a normalisation's.
    row->ended = result.status;
    const bool tagging = settings_.mode == BatchMode::Tag;
    if (result.album_gain_db && !tagging) row->gain_db = result.album_gain_db;
    if (tagging) row->gain_db.reset();
    switch (result.status) {
    case jobs::JobStatus::Success:
        if (result.report) keep_curves(*row, *result.report);
        if (result.report && result.report->kind == jobs::JobKind::Normalization) {
            normalized(*row, result);
        } else if (result.report && result.report->kind == jobs::JobKind::Tagging) {
            tagged(*row, result);
        } else {
            row->status = RowStatus::Done;
            if (result.report && result.report->analysis) row->input_values = result.report->analysis;
        }
        break;
    case jobs::JobStatus::Skipped:
        row->status = RowStatus::Skipped;
        row->message = result.reason.value(0);
        break;
    case jobs::JobStatus::Cancel:
        row->status = RowStatus::Cancelled;
        row->output_file.clear();
        row->message = get_text(QStringLiteral("batch_cancelled_message"));
        break;
    default: failed(*row, result); break;
    }
    changed(index);
}

void BatchRun::keep_curves(const BatchRow& row, const jobs::JobReport& report) {
    auto set = std::make_shared<curve::CurveSet>(jobs::report_curves(report));
    if (set->empty()) return;
    if (!settings_.target_lufs.text.isEmpty()) set->target_lufs = settings_.target_lufs.value;
    if (!settings_.target_true_peak.text.isEmpty()) set->ceiling_dbtp = settings_.target_true_peak.value;
    set->album_target = settings_.album;
    curves_.keep(row.id, std::move(set), [this](quint64 id) -> BatchRow* {
        const int at = model_.index_of(id);
        return at < 0 ? nullptr : &model_.row(at);
    });
}

void BatchRun::album_measured(const std::optional<AlbumGain>& album) {
    album_ = album;
    album_unmeasurable_ = engine_.album_unmeasurable();
    if (!album) return;
    // Every measured row shows the album's gain at once.
    for (int i = 0; i < model_.list().size(); ++i) {
        BatchRow& row = model_.row(i);
        if (row.input_values && row.status != RowStatus::Failed && row.status != RowStatus::Cancelled)
            row.gain_db = settings_.mode == BatchMode::Tag ? tags::REPLAYGAIN_REFERENCE_LUFS - album->loudness_lufs
                                                           : album->gain_db;
    }
    model_.all_rows_changed();
    emit progress_changed();
}

void BatchRun::batch_finished(bool cancelled) {
    running_ = false;
    // After a cancel, every row the run did not end says so: those it never reached and those begun
    // but not finished (an album measured, cancelled before its gain), none of them with an output.
    for (int i = 0; i < model_.list().size(); ++i) {
        BatchRow& row = model_.row(i);
        row.progress = 0;
        if (is_finished(row.status) && row.ended) continue;
        if (cancelled) {
            row.status = RowStatus::Cancelled;
            row.ended = jobs::JobStatus::Cancel;
            row.output_file.clear();
            row.message = get_text(QStringLiteral("batch_cancelled_message"));
        } else if (row.status == RowStatus::Measuring || row.status == RowStatus::Normalizing ||
                   row.status == RowStatus::Tagging) {
            row.status = RowStatus::Waiting;
        }
    }
    model_.all_rows_changed();
    emit progress_changed();
    emit finished();
}

}  // namespace loudwise::batch
