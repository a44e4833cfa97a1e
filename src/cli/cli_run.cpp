#include "cli/cli_run.h"

#include "cli/cli_inputs.h"
#include "cli/cli_progress.h"
#include "core/batch/batch_engine.h"
#include "core/batch/batch_list.h"
#include "core/batch/batch_table_model.h"
#include "core/batch/result_json.h"
#include "core/curve/curve_csv.h"
#include "core/batch/results_file.h"
#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/jobs/result_text.h"
#include "core/jobs/runner.h"
#include "core/jobs/workers.h"
#include "core/loudness/file_names.h"
#include "core/settings/config.h"
#include "core/settings/file_locations.h"
#include "core/tags/loudness_tags.h"
#include "core/tags/tag_values.h"
#include "core/tools/tool_process.h"
#include "core/tools/tools.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <map>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif
#include <vector>

namespace loudwise::cli {

using i18n::get_text;
using jobs::JobStatus;

namespace {

// How often an interrupt (a signal handler's flag) is looked at.
constexpr int INTERRUPT_POLL_MS = 50;
// The progress line is drawn again at most this often.
constexpr int PROGRESS_REFRESH_MS = 200;
// A running file's name in it is cut to this many characters.
constexpr int PROGRESS_NAME_CHARS = 24;

bool is_failure_status(JobStatus status) { return status != JobStatus::Success && status != JobStatus::Skipped; }

// Prints each file's result as it ends, in the order the files were given: a file that ends before
// an earlier one waits (its text only) until that one is printed. What the plan settled is not
// kept at all: it is told again from the plan when its turn comes.
class Printer final : public batch::BatchListener {
public:
    Printer(const CliOptions& options, const QStringList& inputs, const std::vector<batch::PlanEntry>& plan,
            batch::BatchEngine& engine, QTextStream& out, QTextStream& err, ProgressLine* progress,
            batch::ResultsFile* results, batch::RecordContext context)
        : options_(options), inputs_(inputs), plan_(plan), engine_(engine), out_(out), err_(err), progress_(progress),
          results_(results), context_(std::move(context)), told_(plan.size(), false) {
        refresh_.setSingleShot(true);
        refresh_.setInterval(PROGRESS_REFRESH_MS);
        QObject::connect(&refresh_, &QTimer::timeout, [this] {
            if (progress_ && engine_.running()) progress_->show(progress_text());
        });
    }

    std::function<void()> on_finished;
    bool failed() const { return failed_; }

    void file_started(int index, batch::BatchStep) override {
        running_[index] = 0;
        changed();
    }

    void file_lines(int index, const QStringList& lines) override {
        if (progress_) progress_->clear();
        changed();
        const QString name = loudness::base_name(inputs_[index]);
        for (const QString& line : lines) {
            const QString stripped = line.trimmed();
            if (!stripped.isEmpty()) err_ << '[' << name << "] " << stripped << '\n';
        }
        err_.flush();
    }

    void file_progress(int index, const jobs::JobProgress& progress) override {
        running_[index] = progress.fraction();
        changed();
        if (!options_.verbose || progress.seconds_total <= 0) return;
        if (progress_) progress_->clear();
        const int percent = int(progress.fraction() * 100);
        int& last = tenths_[index];
        if (percent / 10 == last) return;
        last = percent / 10;
        err_ << '[' << loudness::base_name(inputs_[index]) << "] " << percent << "%\n";
        err_.flush();
    }

    void file_finished(int index, const batch::FileResult& result) override {
        told_[std::size_t(index)] = true;
        tenths_.erase(index);
        running_.erase(index);
        changed();
        failed_ |= is_failure_status(result.status);
        if (options_.curve_file && result.status == JobStatus::Success && result.report)
            failed_ |= !write_curves(*result.report);
        record(result);
        if (index == cursor_ || !settled_by_plan(index)) held_[index] = text_of(result);
        advance();
    }

    void album_measured(const std::optional<batch::AlbumGain>& album) override {
        album_ = album;
        if (options_.json) return;  // each file's object carries the album's figures
        if (options_.command == Command::Tag) {
            write((album ? get_text(QStringLiteral("tag_album_result_message"),
                                    {{QStringLiteral("album_lufs"), QString::number(album->loudness_lufs, 'f', 1)},
                                     {QStringLiteral("gain"), tags::replaygain_gain_text(album->loudness_lufs)}})
                         : get_text(QStringLiteral("batch_album_unmeasurable_message"))) +
                  QLatin1Char('\n'));
            return;
        }
        QString text = album ? get_text(QStringLiteral("batch_album_result_message"),
                                        {{QStringLiteral("album_lufs"), QString::number(album->loudness_lufs, 'f', 1)},
                                         {QStringLiteral("gain"), batch::gain_text(album->gain_db)}})
                             : get_text(QStringLiteral("batch_album_unmeasurable_message"));
        if (album && album->peak_limited)
            text += QLatin1Char(' ') + get_text(QStringLiteral("batch_album_peak_limited_message"),
                                                {{QStringLiteral("peak"), QString::number(album->max_true_peak_dbtp, 'f', 1)}});
        write(text + QLatin1Char('\n'));
    }

    void batch_finished(bool) override {
        refresh_.stop();
        if (progress_) progress_->finish(done_text());
        if (on_finished) on_finished();
    }

    // After an interrupt: the files that had not ended are told as interrupted.
    void tell_interrupted() {
        for (int i = 0; i < int(plan_.size()); ++i) {
            if (!plan_[std::size_t(i)].mine || told_[std::size_t(i)]) continue;
            batch::FileResult r;
            r.input = inputs_[i];
            r.status = JobStatus::Cancel;
            r.reason << get_text(QStringLiteral("cli_interrupted"));
            told_[std::size_t(i)] = true;
            held_[i] = text_of(r);
        }
        advance();
    }

private:
    // --curve: the input's curve into the file given, a normalisation's output's beside it, named
    // as outputs are. False, with the reason on standard error, when one could not be written.
    bool write_curves(const jobs::JobReport& report) {
        const QString& input_file = *options_.curve_file;
        QList<std::pair<QString, const loudness::LoudnessValues*>> files{
            {input_file, report.loudness ? &*report.loudness : nullptr}};
        if (report.kind == jobs::JobKind::Normalization)
            files.append({loudness::output_names(input_file, QStringLiteral(".csv")).output_file,
                          report.output_loudness ? &*report.output_loudness : nullptr});
        bool written = true;
        for (const auto& [file, values] : files) {
            QString error;
            if (!values || !values->curves) {
                line_to_err(get_text(QStringLiteral("cli_curve_missing_message"), {{QStringLiteral("file"), file}}));
                written = false;
            } else if (!curve::write_curve_csv(file, *values->curves, &error)) {
                line_to_err(get_text(QStringLiteral("cli_curve_write_error"),
                                     {{QStringLiteral("file"), file}, {QStringLiteral("error"), error}}));
                written = false;
            }
        }
        return written;
    }

    void line_to_err(const QString& text) {
        if (progress_) progress_->clear();
        err_ << "loudwise-cli: " << text << '\n';
        err_.flush();
    }

    // What a result's JSON holds, the same on standard output and in the results file. An album's
    // gain is a normalisation's; tagging writes its own, in `tags`.
    batch::JsonFields json_fields() const {
        batch::JsonFields fields;
        fields.gain = options_.command == Command::Normalize || (options_.album && options_.command != Command::Tag);
        fields.tags = options_.command == Command::Tag;
        fields.written = options_.command == Command::Normalize;
        fields.album = options_.album;
        return fields;
    }

    // In the results file as it ends; a file interrupted is not recorded (a resume does it), nor one
    // recorded already.
    void record(const batch::FileResult& r) {
        if (!results_ || r.status == JobStatus::Cancel || r.planned == batch::Disposition::DoneBefore) return;
        const batch::JsonFields fields = json_fields();
        qint64 size = r.input_size, mtime = r.input_mtime_ms;
        if (size < 0) {
            const QFileInfo info(r.input);
            if (info.exists()) {
                size = info.size();
                mtime = batch::modification_ms(info);
            }
        }
        QString error;
        if (!results_->append(batch::result_record(batch::result_json(r, message_of(r), fields, album_), size, mtime, context_),
                              &error) &&
            !record_failed_) {
            record_failed_ = true;
            failed_ = true;
            if (progress_) progress_->clear();
            err_ << "loudwise-cli: --results " << *options_.results_file << ": " << error << '\n';
            err_.flush();
        }
    }

    bool settled_by_plan(int index) const {
        const batch::Disposition what = plan_[std::size_t(index)].what;
        return !batch::is_runnable(what) && !(options_.album && batch::is_measured_for_album(what));
    }

    void advance() {
        const int n = int(plan_.size());
        while (cursor_ < n) {
            if (!plan_[std::size_t(cursor_)].mine) {
                ++cursor_;
                continue;
            }
            if (const auto it = held_.find(cursor_); it != held_.end()) {
                write(it->second);
                held_.erase(it);
            } else if (told_[std::size_t(cursor_)] && settled_by_plan(cursor_)) {
                write(text_of(engine_.planned_result(cursor_)));
            } else {
                return;
            }
            ++cursor_;
        }
    }

    void write(const QString& text) {
        if (progress_) progress_->clear();
        out_ << text;
        out_.flush();
    }

    // Something the progress line shows has changed: it is drawn again soon.
    void changed() {
        if (progress_ && !refresh_.isActive()) refresh_.start();
    }

    QString done_text() const {
        return get_text(QStringLiteral("batch_progress_message"), {{QStringLiteral("done"), QString::number(engine_.files_finished())},
                                                                   {QStringLiteral("total"), QString::number(engine_.files_total())}});
    }

    // "12 of 400 files done, about 3:10 left · a.wav 45%, b.flac 12%"
    QString progress_text() const {
        QString text = done_text();
        if (const auto left = engine_.seconds_left())
            text += QStringLiteral(", ") + get_text(QStringLiteral("batch_time_left_message"),
                                                    {{QStringLiteral("time_left"), batch::duration_text(*left)}});
        QStringList files;
        for (const auto& [index, fraction] : running_) {
            QString name = loudness::base_name(inputs_[index]);
            if (name.size() > PROGRESS_NAME_CHARS) name = name.left(PROGRESS_NAME_CHARS - 1) + QStringLiteral("\u2026");
            files << name + QLatin1Char(' ') + QString::number(int(fraction * 100)) + QLatin1Char('%');
        }
        if (!files.isEmpty()) text += QStringLiteral(" \u00b7 ") + files.join(QStringLiteral(", "));
        return text;
    }

    QString message_of(const batch::FileResult& r) const {
        if (r.planned == batch::Disposition::KeepOutput && r.status == JobStatus::Skipped)
            return get_text(QStringLiteral("cli_output_exists_skipped"), {{QStringLiteral("output_filename"), r.output_file}});
        if (r.status == JobStatus::Cancel) return get_text(QStringLiteral("cli_interrupted"));
        QString message = batch::result_message(r);
        if (r.status == JobStatus::Success && r.report && r.report->two_pass_suggested)
            message += QLatin1Char('\n') + get_text(QStringLiteral("cli_two_pass_suggestion"));
        return message;
    }

    QString text_of(const batch::FileResult& r) const {
        const QString message = message_of(r);
        if (options_.json) {
            return QString::fromUtf8(QJsonDocument(batch::result_json(r, message, json_fields(), album_)).toJson(QJsonDocument::Compact)) +
                   QLatin1Char('\n');
        }
        QString text = r.input + QLatin1Char('\n');
        auto line = [&text](const QString& s) { text += QStringLiteral("  ") + s + QLatin1Char('\n'); };
        const jobs::JobReport* report = r.report;
        if (r.status == JobStatus::Success && report && report->kind == jobs::JobKind::Normalization) {
            line(get_text(QStringLiteral("normalization_completed_message_process_info"),
                          {{QStringLiteral("output_filename"), r.output_file}}));
            if (const QString values = jobs::before_after_text(*report); !values.isEmpty()) line(values);
            for (const QString& note : report->notes) line(note);
            if (report->output_off_target)
                line(get_text(QStringLiteral("normalization_verify_warning_title")) + QStringLiteral(": ") +
                     QString(report->off_target_message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            if (report->two_pass_suggested) line(get_text(QStringLiteral("cli_two_pass_suggestion")));
        } else if (r.status == JobStatus::Success && report && report->kind == jobs::JobKind::Tagging) {
            const std::optional<loudness::LoudnessValues>& values = report->loudness;
            if (values) {
                line(get_text(QStringLiteral("analysis_result_input_i"), {{QStringLiteral("input_i"), values->texts.input_i}}));
                line(get_text(QStringLiteral("analysis_result_input_tp"), {{QStringLiteral("input_tp"), values->texts.input_tp}}));
            }
            line(jobs::tag_written_text(report->tag_format, report->tags_written));
        } else if (r.status == JobStatus::Success) {
            const std::optional<loudness::LoudnessValues> values =
                r.measured ? r.measured : (report ? report->loudness : std::nullopt);
            const std::optional<loudness::AnalysisResult> texts =
                report && report->analysis ? report->analysis : (values ? std::optional(values->texts) : std::nullopt);
            if (texts) {
                line(values && !values->measurable()
                         ? get_text(QStringLiteral("analysis_result_too_quiet"))
                         : get_text(QStringLiteral("analysis_result_input_i"), {{QStringLiteral("input_i"), texts->input_i}}));
                line(get_text(QStringLiteral("analysis_result_input_tp"), {{QStringLiteral("input_tp"), texts->input_tp}}));
                line(get_text(QStringLiteral("analysis_result_lra"), {{QStringLiteral("lra"), texts->lra}}));
            }
        } else if (r.status == JobStatus::Cancel || r.status == JobStatus::Skipped) {
            line(message);
        } else {
            // The reason first, each line of it indented under the file.
            line(QStringLiteral("ERROR: ") + QString(message).replace(QLatin1Char('\n'), QStringLiteral("\n         ")));
        }
        return text;
    }

    const CliOptions& options_;
    const QStringList& inputs_;
    const std::vector<batch::PlanEntry>& plan_;
    batch::BatchEngine& engine_;
    QTextStream& out_;
    QTextStream& err_;
    ProgressLine* progress_;
    batch::ResultsFile* results_;
    batch::RecordContext context_;
    bool record_failed_ = false;
    QTimer refresh_;
    std::map<int, double> running_;  // the running files and their share done
    std::vector<bool> told_;
    std::map<int, QString> held_;  // results waiting for an earlier file
    std::map<int, int> tenths_;    // the running files' last progress shown (--verbose)
    int cursor_ = 0;               // the next file to print
    bool failed_ = false;
    std::optional<batch::AlbumGain> album_;
};

// What a run would do with each file, and writes nothing. The exit status is a run's: 1 when a file
// would fail.
int print_dry_run(const CliOptions& options, const QStringList& inputs, const std::vector<batch::PlanEntry>& plan,
                  const batch::FileAction& action, QTextStream& out) {
    int counts[4] = {};  // write, replace, skip, fail
    for (int i = 0; i < int(plan.size()); ++i) {
        const batch::PlanEntry& e = plan[std::size_t(i)];
        if (!e.mine) continue;
        const QString output = action.output_file(inputs[i]);
        QString word;
        QString text;
        // A tagging would skip a file tagged already, or of a format that takes no tags, before
        // measuring it: told as such.
        const tags::TagCheck check = options.command == Command::Tag && e.what == batch::Disposition::Run
                                         ? tags::check_loudness_tags(inputs[i], options.album)
                                         : tags::TagCheck::Untagged;
        if (options.command == Command::Tag && e.what == batch::Disposition::Run &&
            (check == tags::TagCheck::Untagged || (check == tags::TagCheck::Tagged && options.force))) {
            word = QStringLiteral("tag");
            text = get_text(QStringLiteral("cli_dry_run_tag"));
            ++counts[0];
        } else if (options.command == Command::Tag && e.what == batch::Disposition::Run) {
            const bool fails = check == tags::TagCheck::Unreadable;
            word = fails ? QStringLiteral("fail") : QStringLiteral("skip");
            text = get_text(fails ? QStringLiteral("cli_dry_run_fail") : QStringLiteral("cli_dry_run_skip"),
                            {{QStringLiteral("reason"), tags::tag_check_message(inputs[i], check)}});
            ++counts[fails ? 3 : 2];
        } else if (e.what == batch::Disposition::Run) {
            word = output.isEmpty() ? QStringLiteral("analyze") : QStringLiteral("write");
            text = output.isEmpty() ? get_text(QStringLiteral("cli_dry_run_analyze"))
                                    : get_text(QStringLiteral("cli_dry_run_write"), {{QStringLiteral("output"), output}});
            ++counts[0];
        } else if (e.what == batch::Disposition::Replace) {
            word = QStringLiteral("replace");
            text = get_text(QStringLiteral("cli_dry_run_replace"), {{QStringLiteral("output"), output}});
            ++counts[1];
        } else {
            const bool fails = batch::is_failure(e.what);
            word = fails ? QStringLiteral("fail") : QStringLiteral("skip");
            QString why = e.what == batch::Disposition::KeepOutput
                              ? get_text(QStringLiteral("cli_output_exists_skipped"), {{QStringLiteral("output_filename"), output}})
                              : batch::disposition_message(e.what);
            if (e.other >= 0) why += QStringLiteral(" (") + inputs[e.other] + QLatin1Char(')');
            text = get_text(fails ? QStringLiteral("cli_dry_run_fail") : QStringLiteral("cli_dry_run_skip"),
                            {{QStringLiteral("reason"), why}});
            ++counts[fails ? 3 : 2];
        }
        if (options.json) {
            QJsonObject o;
            o.insert(QStringLiteral("file"), inputs[i]);
            o.insert(QStringLiteral("action"), word);
            o.insert(QStringLiteral("output"), output.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(output));
            o.insert(QStringLiteral("message"), text);
            out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << '\n';
        } else {
            out << inputs[i] << "\n  " << text << '\n';
        }
    }
    if (!options.json)
        out << get_text(QStringLiteral("cli_dry_run_summary"),
                        {{QStringLiteral("write"), QString::number(counts[0])}, {QStringLiteral("replace"), QString::number(counts[1])},
                         {QStringLiteral("skip"), QString::number(counts[2])}, {QStringLiteral("fail"), QString::number(counts[3])}})
            << '\n';
    out.flush();
    return counts[3] > 0 ? EXIT_SOME_FAILED : EXIT_ALL_SUCCEEDED;
}

}  // namespace

int run_files(const CliOptions& options, QTextStream& out, QTextStream& err, const std::atomic<bool>& interrupted) {
    QString language = i18n::current_language();
    settings::Config config(language, settings::native_file_locations());  // the window's options.ini and logs
    i18n::current_language() = language;

    // The inputs: the paths given and those listed, folders scanned, each file once.
    QStringList paths = options.files;
    if (options.files_from) {
        QFile list;
        bool opened = false;
        if (*options.files_from == QLatin1String("-")) {
#ifdef Q_OS_WIN
            // In text mode Windows would end the list at a byte 0x1A and turn CR LF into LF.
            _setmode(_fileno(stdin), _O_BINARY);
#endif
            // The descriptor, read unbuffered: through the C library's FILE, the end of a pipe
            // reads as a failure under Windows.
            opened = list.open(0, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
        } else {
            list.setFileName(*options.files_from);
            opened = list.open(QIODevice::ReadOnly);
        }
        QString error = opened ? QString() : list.errorString();
        if (opened) read_path_list(list, options.null_separated, CLI_MAX_FILES, paths, error);
        if (!error.isEmpty()) {
            err << "loudwise-cli: --files-from " << *options.files_from << ": " << error << '\n';
            return EXIT_USAGE;
        }
    }
    // A folder given to tag brings this program's outputs too: they are files like any other to tag.
    const batch::CollectedInputs collected =
        batch::collect_inputs(paths, options.recursive, CLI_MAX_FILES, options.command == Command::Tag);
    if (collected.too_many) {
        err << "loudwise-cli: more than " << CLI_MAX_FILES << " files; give them in parts\n";
        return EXIT_USAGE;
    }
    const QStringList& inputs = collected.files;
    if (options.curve_file && inputs.size() != 1) {
        err << "loudwise-cli: --curve takes one input file, not " << inputs.size() << '\n';
        return EXIT_USAGE;
    }

    batch::BatchSettings settings;
    settings.mode = options.command == Command::Analyze ? batch::BatchMode::Analyze
                    : options.command == Command::Tag   ? batch::BatchMode::Tag
                                                        : batch::BatchMode::Normalize;
    settings.force_tags = options.force;
    settings.ffmpeg = tools::tool_path(tools::Tool::Ffmpeg, options.tool_folder.value_or(config.ffmpeg_path()));
    settings.target_lufs = options.target_lufs;
    settings.target_true_peak = options.target_true_peak;
    settings.lufs_preset_name = options.target_lufs.text;
    settings.true_peak_preset_name = options.target_true_peak.text;
    settings.format_name = options.format;
    settings.existing = options.overwrite ? batch::ExistingOutputs::Replace : batch::ExistingOutputs::Skip;
    settings.two_pass = options.two_pass;
    settings.album = options.album;
    settings.verify = options.verify;
    settings.jobs_at_once = options.jobs;
    settings.output_folder = options.output_folder.value_or(QString());
    if (options.log_folder) config.set_log_folder(QFileInfo(*options.log_folder).absoluteFilePath());
    settings.log_config = options.no_log ? nullptr : &config;
    const auto action = batch::make_file_action(settings, inputs);

    batch::PlanRules rules;
    rules.existing = settings.existing;
    rules.skip_own_outputs = true;  // a shell's "dir/*" brings the outputs of an earlier run
    rules.shard = {options.shard_index, options.shard_count};
    const QString hash = batch::settings_hash(*action);
    batch::DoneRecords done;
    if (options.resume_file) {
        QString error;
        if (!done.read(*options.resume_file, hash, &error)) {
            err << "loudwise-cli: --resume " << *options.resume_file << ": " << error << '\n';
            return EXIT_USAGE;
        }
        rules.done_before = [&done](const QString& input, const QFileInfo& info) { return done.contains(input, info); };
    }
    std::vector<batch::PlanEntry> plan = batch::plan_files(inputs, *action, rules);
    if (options.dry_run) return print_dry_run(options, inputs, plan, *action, out);

    // Without the tool every file would fail alike: said once, before anything starts.
    // (An album measures the files it keeps, and those of other shards, too.)
    const bool work = std::any_of(plan.begin(), plan.end(), [&options](const batch::PlanEntry& e) {
        return (e.mine && batch::is_runnable(e.what)) || (options.album && batch::is_measured_for_album(e.what));
    });
    if (work && !tools::tool_exists(settings.ffmpeg)) {
        err << "loudwise-cli: " << get_text(QStringLiteral("cli_ffmpeg_not_found"), {{QStringLiteral("path"), settings.ffmpeg}})
            << '\n';
        return EXIT_SOME_FAILED;
    }

    batch::ResultsFile results;
    batch::RecordContext context;
    if (options.results_file) {
        QString error;
        if (!results.open(*options.results_file, &error)) {
            err << "loudwise-cli: --results " << *options.results_file << ": " << error << '\n';
            return EXIT_USAGE;
        }
        context.settings_hash = hash;
        context.program_version = build::VERSION;
        if (work) context.tool_version = batch::tool_version(settings.ffmpeg);
    }

    jobs::JobRunner runner;
    batch::BatchEngine engine(runner);
    const bool terminal = standard_error_is_terminal();
    std::optional<ProgressLine> progress;
    if (terminal || options.progress) progress.emplace(err, terminal, terminal_width());
    Printer printer(options, inputs, plan, engine, out, err, progress ? &*progress : nullptr,
                    results.is_open() ? &results : nullptr, context);
    QEventLoop loop;
    printer.on_finished = [&loop] { loop.quit(); };
    batch::RunOptions run;
    run.jobs_at_once = options.jobs;
    run.lines = options.verbose;
    run.album = options.album;
    run.album_target_lufs = options.target_lufs.value;
    run.album_ceiling_dbtp = options.target_true_peak.value;
    bool was_interrupted = false;
    QTimer poll;
    poll.setInterval(INTERRUPT_POLL_MS);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (interrupted.load() && !was_interrupted) {
            was_interrupted = true;
            engine.cancel();  // ends every child; each job removes its temporary file
        }
    });
    poll.start();
    engine.start(inputs, plan, action, run, printer);
    if (engine.running()) loop.exec();
    poll.stop();
    runner.shut_down();

    if (was_interrupted) {
        printer.tell_interrupted();
        return EXIT_INTERRUPTED;
    }
    // A file written off its target is told in its result (with the two-pass offer), and the run
    // still succeeded: scripts keep the exit statuses they had.
    return printer.failed() ? EXIT_SOME_FAILED : EXIT_ALL_SUCCEEDED;
}

}  // namespace loudwise::cli
