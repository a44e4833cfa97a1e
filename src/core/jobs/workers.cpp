#include "core/jobs/workers.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/job_steps.h"
#include "core/logging/rolling_log.h"
#include "core/loudness/block_loudness.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/meter.h"
#include "core/loudness/output_formats.h"
#include "core/tools/tools.h"

#include <functional>

namespace loudwise::jobs {

using i18n::get_text;
using namespace loudness;

QString analysis_start_message(const QString& filename) {
    return get_text(QStringLiteral("analysis_start_message"), {{QStringLiteral("filename"), filename}});
}

QString normalization_start_message(const JobRequest& request, const QString& filename) {
    return get_text(QStringLiteral("normalization_start_message"),
                    {{QStringLiteral("filename"), filename},
                     {QStringLiteral("target_lufs"), request.target_lufs},
                     {QStringLiteral("target_true_peak"), request.target_true_peak},
                     {QStringLiteral("output_format"), request.format_name},
                     {QStringLiteral("lufs_preset_name"), request.lufs_preset_name},
                     {QStringLiteral("true_peak_preset_name"), request.true_peak_preset_name}});
}

namespace {

// An analysis-like run: the tool's lines go to the listener, the log is the analysis log, and
// `read` takes the values out of the output (false: the output holds none).
JobReport measure(JobKind kind, const JobRequest& request, const QStringList& arguments, JobListener& listener,
                  ChildSlot& slot, const std::function<bool(const QString& output, JobReport& report)>& read) {
    JobReport report;
    report.kind = kind;
    report.input = request.input;
    detail::JobLog log(JobKind::Analysis, request.log_config, request.log_writes);
    log.begin(logging::log_entry_banner() + analysis_start_message(request.input) + QLatin1Char('\n') +
              get_text(QStringLiteral("analysis_log_ffmpeg_command_generating")) + QLatin1Char('\n'));
    log.add(get_text(QStringLiteral("analysis_log_ffmpeg_command")) + QLatin1Char('\n') + request.ffmpeg +
            QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral("\n\n"));

    auto fail = [&](JobStatus status, const QString& message) {
        report.status = status;
        report.message = message;
        log.add(QStringLiteral("ERROR: ") + message + QLatin1Char('\n'));
    };

    const ToolRunResult run = detail::run_tool_for(request.ffmpeg, arguments, listener, slot);
    report.tool_output = run.output;
    report.exit_code = run.crashed ? 0 : run.exit_code;
    if (run.outcome == ToolOutcome::NotFound) {
        fail(JobStatus::FileNotFound, get_text(QStringLiteral("analysis_ffmpeg_not_found_error_message")));
    } else if (run.outcome == ToolOutcome::StartFailed) {
        fail(JobStatus::UnknownError,
             get_text(QStringLiteral("analysis_unknown_error_message"), {{QStringLiteral("error"), run.error}}));
    } else if (run.killed_on_request) {
        report.status = JobStatus::Cancel;  // ended on request (Cancel, leaving, or a cancelled batch)
        log.add(get_text(QStringLiteral("analysis_canceled_by_user_message")) + QLatin1Char('\n'));
    } else if (run.crashed) {
        fail(JobStatus::Error, get_text(QStringLiteral("analysis_ffmpeg_crashed_message"),
                                        {{QStringLiteral("signal"), crash_name(run.crash_code)},
                                         {QStringLiteral("stderr"), run.output}}));
    } else if (run.exit_code != 0) {
        fail(JobStatus::Error, get_text(QStringLiteral("analysis_ffmpeg_error_message"),
                                        {{QStringLiteral("return_code"), QString::number(run.exit_code)},
                                         {QStringLiteral("stderr"), run.output}}));
    } else {
        const bool found = read(run.output, report);
        log.add(get_text(QStringLiteral("analysis_log_ffmpeg_output")) + QLatin1Char('\n') + report.tool_output +
                QLatin1Char('\n'));
        if (found)
            report.status = JobStatus::Success;
        else
            fail(JobStatus::Error, get_text(QStringLiteral("analysis_log_json_error")));
    }
    return report;
}

}  // namespace

JobReport audio_analysis_thread_function(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    return measure(JobKind::Analysis, request, analysis_arguments(request.input), listener, slot,
                   [](const QString& output, JobReport& report) {
                       const auto values = extract_meter_summary(output);
                       if (!values) return false;
                       report.analysis = values->texts;
                       report.loudness = *values;
                       return true;
                   });
}

namespace {

// Takes the meter's per-block lines out of the stream as they arrive (the output a run keeps is only
// its head and tail, and an hour of audio logs 36,000 of them); the other lines go on to the
// job's listener.
class BlockCollector final : public JobListener {
public:
    explicit BlockCollector(JobListener& next) : next_(next) {}
    std::vector<float> blocks;

    void job_lines(const QStringList& lines) override {
        QStringList rest;
        for (const QString& line : lines) {
            if (const auto m = momentary_from_line(line)) {
                if (*m >= METER_GATE_LUFS) blocks.push_back(float(*m));
            } else {
                rest << line;
            }
        }
        if (!rest.isEmpty()) next_.job_lines(rest);
    }
    void job_progress(const JobProgress& progress) override { next_.job_progress(progress); }
    void job_finished(const JobReport& report) override { next_.job_finished(report); }

private:
    JobListener& next_;
};

}  // namespace

JobReport block_measurement_thread_function(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    BlockCollector collector(listener);
    JobReport report =
        measure(JobKind::BlockMeasurement, request, block_measurement_arguments(request.input), collector, slot,
                [](const QString& output, JobReport& report) {
                    // What the log and a failed row show: the output without the block lines.
                    QString kept;
                    for (const QStringView line : QStringView(output).split(QLatin1Char('\n'))) {
                        if (line.isEmpty() || momentary_from_line(line)) continue;
                        kept += line;
                        kept += QLatin1Char('\n');
                    }
                    report.tool_output = kept;
                    const auto values = extract_meter_summary(kept);
                    if (!values) return false;
                    report.analysis = values->texts;
                    report.loudness = *values;
                    return true;
                });
    if (report.status == JobStatus::Success) report.block_loudness = std::move(collector.blocks);
    return report;
}

JobReport normalize_audio_thread_function(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    JobReport report;
    report.kind = JobKind::Normalization;
    report.input = request.input;
    detail::JobLog log(JobKind::Normalization, request.log_config, request.log_writes);
    auto unknown = [](const QString& error) {
        return get_text(QStringLiteral("normalization_unknown_error_message"), {{QStringLiteral("error"), error}});
    };
    auto complete = [&](JobStatus status, const QString& message = {}) {
        report.status = status;
        report.message = message;
        if (!message.isEmpty())  // only the failures carry a message
            log.add(QStringLiteral("ERROR: ") + message + QLatin1Char('\n'));
    };

    const OutputFormat* format = find_output_format(request.format_name);
    if (!format) {
        log.begin(logging::log_entry_banner() + normalization_start_message(request, request.input) +
                  QLatin1Char('\n'));
        complete(JobStatus::UnknownError, unknown(QStringLiteral("unknown output format \"") + request.format_name +
                                                  QLatin1Char('"')));
        return report;
    }
    const OutputNames names = output_names(request.input, format->extension);
    report.output_file = names.output_file;
    const QStringList arguments =
        request.gain_db
            ? normalization_arguments(request.input, NormalizationCommand{linear_gain_filter(*request.gain_db), {},
                                                                          format->extra_options, format->codec,
                                                                          names.temporary_output_file})
            : normalization_arguments(request.input, request.target_lufs, request.target_true_peak,
                                      format->extra_options, format->codec, names.temporary_output_file);
    log.begin(logging::log_entry_banner() + normalization_start_message(request, request.input) + QLatin1Char('\n') +
              get_text(QStringLiteral("normalization_log_ffmpeg_command")) + QLatin1Char('\n') + request.ffmpeg +
              QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral("\n\n"));

    // A temporary file left by an earlier run carries this program's name: it is ours to remove,
    // and the tool must never find it (it would stop at an overwrite question).
    QString error;
    if (!remove_if_exists(names.temporary_output_file, &error)) {
        complete(JobStatus::UnknownError, unknown(error));
    } else {
        const ToolRunResult run = detail::run_tool_for(request.ffmpeg, arguments, listener, slot);
        report.tool_output = run.output;
        report.exit_code = run.crashed ? 0 : run.exit_code;
        if (run.outcome == ToolOutcome::NotFound) {
            complete(JobStatus::FileNotFound, get_text(QStringLiteral("normalization_ffmpeg_not_found_error_message")));
        } else if (run.outcome == ToolOutcome::StartFailed) {
            complete(JobStatus::UnknownError, unknown(run.error));
        } else {
            log.add(run.output);
            if (run.exit_code == 0 && !run.crashed && !run.killed_on_request) {
                if (replace_file(names.temporary_output_file, names.output_file, &error))
                    complete(JobStatus::Success);
                else
                    complete(JobStatus::Error, get_text(QStringLiteral("normalization_rename_error"),
                                                        {{QStringLiteral("error"), error}}));
            } else if (!remove_if_exists(names.temporary_output_file, &error)) {
                complete(JobStatus::UnknownError, unknown(error));
            } else if (run.killed_on_request) {
                complete(JobStatus::Cancel);
            } else if (run.crashed) {
                complete(JobStatus::Error, get_text(QStringLiteral("normalization_ffmpeg_crashed_message"),
                                                    {{QStringLiteral("signal"), crash_name(run.crash_code)},
                                                     {QStringLiteral("stderr"), run.output}}));
            } else {
                complete(JobStatus::Error, get_text(QStringLiteral("normalization_ffmpeg_error_message"),
                                                    {{QStringLiteral("return_code"), QString::number(run.exit_code)},
                                                     {QStringLiteral("stderr"), run.output}}));
            }
        }
    }
    // Whatever failed, nothing of this run stays behind under the temporary name.
    if (report.status != JobStatus::Success && report.status != JobStatus::Cancel)
        remove_if_exists(names.temporary_output_file);
    return report;
}

JobReport run_job(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    switch (request.kind) {
    case JobKind::Analysis: return audio_analysis_thread_function(request, listener, slot);
    case JobKind::Normalization: return normalize_audio_thread_function(request, listener, slot);
    case JobKind::BlockMeasurement: return block_measurement_thread_function(request, listener, slot);
    }
    return normalize_audio_thread_function(request, listener, slot);
}

}  // namespace loudwise::jobs
