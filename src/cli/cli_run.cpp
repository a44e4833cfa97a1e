#include "cli/cli_run.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/runner.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/output_formats.h"
#include "core/settings/config.h"
#include "core/settings/file_locations.h"
#include "core/tools/tools.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace loudwise::cli {

using i18n::get_text;
using jobs::JobStatus;

namespace {

// What the main thread and the job listeners share.
struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    QList<std::optional<jobs::JobReport>> reports;  // one per file, in the order given
    QTextStream* err = nullptr;
    bool verbose = false;
};

class CliListener : public jobs::JobListener {
public:
    CliListener(Board& board, qsizetype index, QString name) : board_(board), index_(index), name_(std::move(name)) {}

    void job_lines(const QStringList& lines) override {
        if (!board_.verbose) return;
        std::lock_guard lock(board_.mutex);
        for (const QString& line : lines) {
            const QString stripped = line.trimmed();
            if (!stripped.isEmpty()) *board_.err << '[' << name_ << "] " << stripped << '\n';
        }
        board_.err->flush();
    }
    void job_progress(const jobs::JobProgress& progress) override {
        if (!board_.verbose || progress.seconds_total <= 0) return;
        const int percent = int(progress.fraction() * 100);
        if (percent / 10 == last_tenth_) return;
        last_tenth_ = percent / 10;
        std::lock_guard lock(board_.mutex);
        *board_.err << '[' << name_ << "] " << percent << "%\n";
        board_.err->flush();
    }
    void job_finished(const jobs::JobReport& report) override {
        std::lock_guard lock(board_.mutex);
        board_.reports[index_] = report;
        board_.changed.notify_all();
    }

private:
    Board& board_;
    qsizetype index_;
    QString name_;
    int last_tenth_ = -1;
};

// A measured value as a number; the tool's "-inf" and anything unreadable are no number.
QJsonValue number_or_null(const std::optional<loudness::AnalysisResult>& result, QString loudness::AnalysisResult::*field) {
    if (!result) return QJsonValue::Null;
    bool ok = false;
    const double v = (*result.*field).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return QJsonValue::Null;
    return v;
}

QJsonValue text_or_null(const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

QJsonValue level_or_null(double value) { return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null); }

// Nothing passed the meter's gate: the floor it reports is no loudness.
bool too_quiet(const jobs::JobReport& r) {
    return r.kind == jobs::JobKind::Analysis && r.status == JobStatus::Success && r.loudness &&
           !r.loudness->measurable();
}

void print_report(const jobs::JobReport& r, const CliOptions& options, QTextStream& out) {
    const bool json = options.json;
    const bool normalized = r.kind == jobs::JobKind::Normalization && r.status == JobStatus::Success;
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("file"), r.input);
        o.insert(QStringLiteral("status"), jobs::status_word(r.status));
        // A normalisation measured its input as it writes it (48 kHz, two channels): those values.
        const auto& measured = r.analysis ? r.analysis : (r.loudness ? std::optional(r.loudness->texts) : std::nullopt);
        const bool no_loudness = too_quiet(r) || (r.loudness && !r.loudness->measurable());
        o.insert(QStringLiteral("integrated_lufs"), no_loudness ? QJsonValue(QJsonValue::Null)
                                                                : number_or_null(measured, &loudness::AnalysisResult::input_i));
        o.insert(QStringLiteral("true_peak_dbtp"), number_or_null(measured, &loudness::AnalysisResult::input_tp));
        o.insert(QStringLiteral("loudness_range_lu"), number_or_null(measured, &loudness::AnalysisResult::lra));
        o.insert(QStringLiteral("output"),
                 r.status == JobStatus::Success ? text_or_null(r.output_file) : QJsonValue(QJsonValue::Null));
        // A success carries a message only when it is worth a look: too quiet to measure, or a
        // written file that misses its target.
        QString message = r.message;
        if (too_quiet(r)) message = get_text(QStringLiteral("analysis_result_too_quiet"));
        if (normalized && r.output_off_target) message = r.off_target_message;
        o.insert(QStringLiteral("message"), text_or_null(message));
        if (options.two_pass && r.kind == jobs::JobKind::Normalization) {
            const bool one_gain = r.gain && r.gain->choice != loudness::GainChoice::Dynamic;
            o.insert(QStringLiteral("gain_db"), normalized && one_gain ? QJsonValue(r.gain->gain_db) : QJsonValue(QJsonValue::Null));
            o.insert(QStringLiteral("mode"), normalized && r.gain ? QJsonValue(loudness::gain_choice_word(r.gain->choice))
                                                                  : QJsonValue(QJsonValue::Null));
        }
        if (options.verify && r.kind == jobs::JobKind::Normalization) {
            const auto& written = r.output_loudness;
            o.insert(QStringLiteral("output_integrated_lufs"),
                     written && written->measurable() ? level_or_null(written->integrated_lufs) : QJsonValue(QJsonValue::Null));
            o.insert(QStringLiteral("output_true_peak_dbtp"),
                     written ? level_or_null(written->true_peak_dbtp) : QJsonValue(QJsonValue::Null));
        }
        out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << '\n';
    } else {
        out << r.input << '\n';
        if (r.status == JobStatus::Success && r.kind == jobs::JobKind::Analysis && r.analysis) {
            out << "  "
                << (too_quiet(r) ? get_text(QStringLiteral("analysis_result_too_quiet"))
                                 : get_text(QStringLiteral("analysis_result_input_i"), {{QStringLiteral("input_i"), r.analysis->input_i}}))
                << '\n'
                << "  " << get_text(QStringLiteral("analysis_result_input_tp"), {{QStringLiteral("input_tp"), r.analysis->input_tp}}) << '\n'
                << "  " << get_text(QStringLiteral("analysis_result_lra"), {{QStringLiteral("lra"), r.analysis->lra}}) << '\n';
        } else if (r.status == JobStatus::Success) {
            out << "  " << get_text(QStringLiteral("normalization_completed_message_process_info"),
                                    {{QStringLiteral("output_filename"), r.output_file}}) << '\n';
            for (const QString& note : r.notes) out << "  " << note << '\n';
            if (r.output_off_target)
                out << "  " << get_text(QStringLiteral("normalization_verify_warning_title")) << ": "
                    << QString(r.off_target_message).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
        } else if (r.status == JobStatus::Cancel || r.status == JobStatus::Skipped) {
            out << "  " << r.message << '\n';
        } else {
            out << "  ERROR: " << r.message << '\n';
        }
    }
    out.flush();
}

}  // namespace

int run_files(const CliOptions& options, QTextStream& out, QTextStream& err, const std::atomic<bool>& interrupted) {
    QString language = i18n::current_language();
    settings::Config config(language, settings::native_file_locations());  // the window's options.ini and logs
    i18n::current_language() = language;

    const QString tool_setting = options.tool_folder.value_or(config.ffmpeg_path());
    const QString ffmpeg = loudness::tool_path(loudness::Tool::Ffmpeg, tool_setting);
    const jobs::JobKind kind =
        options.command == Command::Analyze ? jobs::JobKind::Analysis : jobs::JobKind::Normalization;
    const loudness::OutputFormat* format = loudness::find_output_format(options.format);

    Board board;
    board.err = &err;
    board.verbose = options.verbose;
    board.reports.resize(options.files.size());

    jobs::JobRunner runner;
    qsizetype next_to_start = 0;
    qsizetype next_to_print = 0;
    bool was_interrupted = false;

    auto request_for = [&](const QString& file) {
        jobs::JobRequest r;
        r.kind = kind;
        r.input = file;
        r.ffmpeg = ffmpeg;
        r.target_lufs = options.target_lufs;
        r.target_true_peak = options.target_true_peak;
        r.format_name = options.format;
        r.lufs_preset_name = options.target_lufs.text;
        r.true_peak_preset_name = options.target_true_peak.text;
        r.log_config = &config;
        r.log_writes = jobs::LogWrites::WholeEntry;  // jobs side by side keep their entries whole
        r.gain_mode = options.two_pass ? jobs::GainMode::TwoPass : jobs::GainMode::Dynamic;
        r.verify_output = options.verify;
        return r;
    };
    auto skipped = [&](const QString& file) -> std::optional<jobs::JobReport> {
        if (kind != jobs::JobKind::Normalization || options.overwrite || !format) return std::nullopt;
        const QString output = loudness::output_names(file, format->extension).output_file;
        if (!loudness::path_exists(output)) return std::nullopt;
        jobs::JobReport r;
        r.kind = kind;
        r.status = JobStatus::Skipped;
        r.input = file;
        r.output_file = output;
        r.message = get_text(QStringLiteral("cli_output_exists_skipped"), {{QStringLiteral("output_filename"), output}});
        return r;
    };

    std::unique_lock lock(board.mutex);
    while (next_to_print < options.files.size()) {
        if (interrupted.load() && !was_interrupted) {
            was_interrupted = true;
            lock.unlock();
            runner.shut_down();  // ends every child; each job removes its temporary file
            lock.lock();
            for (qsizetype i = next_to_start; i < options.files.size(); ++i) {
                jobs::JobReport r;
                r.kind = kind;
                r.status = JobStatus::Cancel;
                r.input = options.files[i];
                r.message = get_text(QStringLiteral("cli_interrupted"));
                board.reports[i] = r;
            }
            next_to_start = options.files.size();
        }
        auto in_flight = [&] {
            int count = 0;
            for (qsizetype i = next_to_print; i < next_to_start; ++i) count += board.reports[i] ? 0 : 1;
            return count;
        };
        while (!was_interrupted && next_to_start < options.files.size() && in_flight() < options.jobs) {
            const qsizetype index = next_to_start++;
            const QString& file = options.files[index];
            if (auto r = skipped(file)) {
                board.reports[index] = *r;
                continue;
            }
            runner.start(request_for(file), std::make_shared<CliListener>(board, index, loudness::base_name(file)));
        }
        while (next_to_print < options.files.size() && board.reports[next_to_print]) {
            print_report(*board.reports[next_to_print], options, out);
            ++next_to_print;
        }
        if (next_to_print < options.files.size())
            board.changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    lock.unlock();
    runner.shut_down();

    if (was_interrupted) return EXIT_INTERRUPTED;
    for (const auto& r : board.reports)
        if (r->status != JobStatus::Success && r->status != JobStatus::Skipped) return EXIT_SOME_FAILED;
    return EXIT_ALL_SUCCEEDED;
}

}  // namespace loudwise::cli
