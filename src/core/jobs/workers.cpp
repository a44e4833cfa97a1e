#include "core/jobs/workers.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/job_steps.h"
#include "core/logging/rolling_log.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/meter.h"
#include "core/loudness/output_formats.h"
#include "core/meter/pcm_measurement.h"
#include "core/tags/loudness_tags.h"
#include "core/tools/error_lines.h"
#include "core/tools/tools.h"

#include <cmath>
#include <functional>
#include <utility>

namespace loudwise::jobs {

using i18n::get_text;
using namespace loudness;
using namespace tools;

QString analysis_start_message(const QString& filename) {
    return get_text(QStringLiteral("analysis_start_message"), {{QStringLiteral("filename"), filename}});
}

QString normalization_start_message(const JobRequest& request, const QString& filename) {
    return get_text(QStringLiteral("normalization_start_message"),
                    {{QStringLiteral("filename"), filename},
                     {QStringLiteral("target_lufs"), request.target_lufs.text},
                     {QStringLiteral("target_true_peak"), request.target_true_peak.text},
                     {QStringLiteral("output_format"), request.format_name},
                     {QStringLiteral("lufs_preset_name"), request.lufs_preset_name},
                     {QStringLiteral("true_peak_preset_name"), request.true_peak_preset_name}});
}

namespace {

// A log piece: the heading, then the command line as run (unquoted, as the panel shows it).
QString command_line_text(const QString& key, const JobRequest& request, const QStringList& arguments) {
    return get_text(key) + QLatin1Char('\n') + request.ffmpeg + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
           QStringLiteral("\n\n");
}

bool tool_started(const ToolRunResult& run) {
    return run.outcome != ToolOutcome::NotFound && run.outcome != ToolOutcome::StartFailed;
}

bool tool_succeeded(const ToolRunResult& run) {
    return run.outcome == ToolOutcome::Finished && run.exit_code == 0 && !run.crashed && !run.killed_on_request;
}

// Why a tool run that did not succeed failed: its status and, but for a cancel, its message, from the
// texts of the job's kind (`prefix` "analysis" or "normalization").
std::pair<JobStatus, QString> failed_run(const ToolRunResult& run, const QString& prefix) {
    auto text = [&prefix](const char* key, const i18n::FormatValues& values = {}) {
        return get_text(prefix + QLatin1String(key), values);
    };
    if (run.outcome == ToolOutcome::NotFound) return {JobStatus::FileNotFound, text("_ffmpeg_not_found_error_message")};
    if (run.outcome == ToolOutcome::StartFailed)
        return {JobStatus::UnknownError, text("_unknown_error_message", {{QStringLiteral("error"), run.error}})};
    // Ended on request: Cancel, leaving, or a cancelled batch.
    if (run.killed_on_request) return {JobStatus::Cancel, {}};
    if (run.crashed)
        return {JobStatus::Error, text("_ffmpeg_crashed_message", {{QStringLiteral("signal"), crash_name(run.crash_code)},
                                                                   {QStringLiteral("stderr"), run.output}})};
    // ffmpeg's own advice (a trailing '?' to the map) would only hide it: the file has no sound.
    if (says_no_audio_stream(run.output)) return {JobStatus::Error, get_text(QStringLiteral("input_no_audio_message"))};
    return {JobStatus::Error, text("_ffmpeg_error_message", {{QStringLiteral("return_code"), QString::number(run.exit_code)},
                                                             {QStringLiteral("stderr"), run.output}})};
}

// The values of the audio that came through the pipe, or nothing with the message of why not.
std::optional<LoudnessValues> read_measurement(meter::PcmMeasurement& pcm, QString* message) {
    const std::optional<meter::MeterReading> reading = pcm.finish();
    if (reading) {
        const auto& format = pcm.format();
        return loudness_values(*reading, format ? format->sample_rate : 0, format ? format->layout_text : QString());
    }
    if (pcm.failure() == meter::PcmMeasurement::Failure::Unsupported)
        *message = get_text(QStringLiteral("analysis_unsupported_audio_message"),
                            {{QStringLiteral("audio"), pcm.unsupported_text()}});
    else
        *message = get_text(QStringLiteral("analysis_log_json_error"));
    return std::nullopt;
}

// The three values as the log keeps them, to the hundredth, one a line.
QString measured_values_text(const LoudnessValues& v) {
    const int d = MEASURED_DECIMALS;
    const QString integrated =
        v.measurable() ? get_text(QStringLiteral("analysis_result_input_i"), {{QStringLiteral("input_i"), level_text(v.integrated_lufs, d)}})
                       : get_text(QStringLiteral("analysis_result_too_quiet"));
    return integrated + QLatin1Char('\n') +
           get_text(QStringLiteral("analysis_result_input_tp"), {{QStringLiteral("input_tp"), level_text(v.true_peak_dbtp, d)}}) +
           QLatin1Char('\n') +
           get_text(QStringLiteral("analysis_result_lra"), {{QStringLiteral("lra"), level_text(v.range_lu, d)}}) +
           QLatin1Char('\n');
}

}  // namespace

namespace {

// A measurement of the input through the pipe: the tool's lines go to the listener, the log is the
// analysis log.
JobReport measure(JobKind kind, const JobRequest& request, const QStringList& arguments, JobListener& listener,
                  ChildSlot& slot) {
    JobReport report;
    report.kind = kind;
    report.input = request.input;
    detail::JobLog log(JobKind::Analysis, request.log_config, request.log_writes);
    log.begin(logging::log_entry_banner() + analysis_start_message(request.input) + QLatin1Char('\n') +
              get_text(QStringLiteral("analysis_log_ffmpeg_command_generating")) + QLatin1Char('\n'));
    log.add(command_line_text(QStringLiteral("analysis_log_ffmpeg_command"), request, arguments));

    auto fail = [&](JobStatus status, const QString& message) {
        report.status = status;
        report.message = message;
        log.add(QStringLiteral("ERROR: ") + message + QLatin1Char('\n'));
    };

    meter::PcmMeasurement pcm;
    const ToolRunResult run = detail::run_tool_for(request.ffmpeg, arguments, listener, slot, &pcm);
    report.tool_output = run.output;
    report.exit_code = run.crashed ? 0 : run.exit_code;
    if (!tool_succeeded(run)) {
        const auto [status, message] = failed_run(run, QStringLiteral("analysis"));
        if (status == JobStatus::Cancel) {
            report.status = JobStatus::Cancel;
            log.add(get_text(QStringLiteral("analysis_canceled_by_user_message")) + QLatin1Char('\n'));
        } else {
            fail(status, message);
        }
        return report;
    }
    log.add(get_text(QStringLiteral("analysis_log_ffmpeg_output")) + QLatin1Char('\n') + report.tool_output +
            QLatin1Char('\n'));
    QString message;
    const std::optional<LoudnessValues> values = read_measurement(pcm, &message);
    if (!values) {
        fail(JobStatus::Error, message);
        return report;
    }
    log.add(measured_values_text(*values));
    report.status = JobStatus::Success;
    report.analysis = values->texts;
    report.loudness = *values;
    return report;
}

}  // namespace

JobReport audio_analysis_thread_function(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    return measure(JobKind::Analysis, request, analysis_arguments(request.input), listener, slot);
}

JobReport block_measurement_thread_function(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    return measure(JobKind::BlockMeasurement, request,
                   request.measure_as_stored ? analysis_arguments(request.input)
                                             : output_measurement_arguments(request.input),
                   listener, slot);
}

namespace {

// The sentence that tells what a normalisation applied, or an empty text for the one-pass dynamic
// run; its numbers with `decimals` (the window one, the log two).
QString gain_note(const GainPlan& plan, const JobRequest& request, const LoudnessValues& input, int decimals) {
    auto gain = [decimals](double db) { return signed_decibels(db, decimals); };
    switch (plan.choice) {
    case GainChoice::Dynamic: return {};
    case GainChoice::Linear:
        return request.gain_mode == GainMode::TwoPass
                   ? get_text(QStringLiteral("normalization_linear_gain_message"), {{QStringLiteral("gain"), gain(plan.gain_db)}})
                   : get_text(QStringLiteral("normalization_short_file_message"), {{QStringLiteral("gain"), gain(plan.gain_db)}});
    case GainChoice::CeilingLimited:
        return get_text(QStringLiteral("normalization_short_file_message"), {{QStringLiteral("gain"), gain(plan.gain_db)}}) +
               QLatin1Char('\n') +
               get_text(QStringLiteral("normalization_ceiling_limited_message"),
                        {{QStringLiteral("gain"), gain(plan.gain_db)},
                         {QStringLiteral("wanted_gain"), gain(plan.wanted_gain_db)},
                         {QStringLiteral("lufs"), level_text(input.integrated_lufs + plan.gain_db, decimals)},
                         {QStringLiteral("ceiling"), request.target_true_peak.text}});
    case GainChoice::LimitedGain:
        return get_text(QStringLiteral("normalization_fallback_message"),
                        {{QStringLiteral("gain"), gain(plan.wanted_gain_db)},
                         {QStringLiteral("true_peak"), gain(plan.predicted_peak_dbtp)},
                         {QStringLiteral("ceiling"), request.target_true_peak.text}});
    case GainChoice::Fixed:
        return get_text(QStringLiteral("normalization_fixed_gain_message"), {{QStringLiteral("gain"), gain(plan.gain_db)}});
    }
    return {};
}

QString gain_filter(const GainPlan& plan, const JobRequest& request, double ceiling_dbtp) {
    switch (plan.choice) {
    case GainChoice::Linear:
    case GainChoice::CeilingLimited:
    case GainChoice::Fixed: return linear_gain_filter(plan.gain_db);
    case GainChoice::LimitedGain: return limited_gain_filter(plan.gain_db, ceiling_dbtp);
    case GainChoice::Dynamic: break;
    }
    return dynamic_filter(request.target_lufs.text, request.target_true_peak.text);
}


// Measures the written file with the same meter; its values go into the report, and for a check
// (verify_output) the sentence that tells them and, when it misses the target, the warning. The file
// is kept whatever it measures, and a failed measurement does not undo the normalisation: a check
// shows it as a note.
void verify_output(const JobRequest& request, JobReport& report, JobListener& listener, ChildSlot& slot,
                   detail::JobLog& log) {
    const QStringList arguments = analysis_arguments(report.output_file);
    log.add(command_line_text(QStringLiteral("normalization_log_verify_command"), request, arguments));
    meter::PcmMeasurement pcm;
    const ToolRunResult run = detail::run_tool_for(request.ffmpeg, arguments, listener, slot, &pcm);
    log.add(run.output);
    QString why = get_text(QStringLiteral("analysis_log_json_error"));
    const std::optional<LoudnessValues> output = tool_succeeded(run) ? read_measurement(pcm, &why) : std::nullopt;
    if (!output) {
        if (request.verify_output) report.notes << why;
        log.add(why + QLatin1Char('\n'));
        return;
    }
    report.output_loudness = *output;
    if (!request.verify_output) return;
    auto measured = [&](int decimals) {
        return get_text(QStringLiteral("normalization_verify_result_message"),
                        {{QStringLiteral("lufs"), level_text(output->integrated_lufs, decimals)},
                         {QStringLiteral("true_peak"), level_text(output->true_peak_dbtp, decimals)}});
    };
    log.add(measured(MEASURED_DECIMALS) + QLatin1Char('\n'));
    report.notes << measured(SHOWN_DECIMALS);
    // The check takes the values as measured, not as shown. A gain the ceiling limited, or the
    // caller's own, aims at the level it gives, not at the target.
    double expected = request.target_lufs.value;
    if (report.gain && (report.gain->choice == GainChoice::CeilingLimited || report.gain->choice == GainChoice::Fixed))
        expected = report.loudness->integrated_lufs + report.gain->gain_db;
    const double ceiling = request.target_true_peak.value;
    report.output_off_target = !output->measurable() ||
                               std::abs(output->integrated_lufs - expected) > VERIFY_LOUDNESS_TOLERANCE_LU ||
                               output->true_peak_dbtp > ceiling + VERIFY_PEAK_TOLERANCE_DB;
    if (report.output_off_target) {
        auto warning = [&](int decimals) {
            return get_text(QStringLiteral("normalization_verify_warning_message"),
                            {{QStringLiteral("lufs"), level_text(output->integrated_lufs, decimals)},
                             {QStringLiteral("true_peak"), level_text(output->true_peak_dbtp, decimals)},
                             {QStringLiteral("target_lufs"), level_text(expected, decimals)},
                             {QStringLiteral("target_true_peak"), request.target_true_peak.text}});
        };
        report.off_target_message = warning(SHOWN_DECIMALS);
        log.add(warning(MEASURED_DECIMALS) + QLatin1Char('\n'));
    }
}

}  // namespace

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
    // A tool run that did not end with exit status 0: the status and message of its failure.
    auto complete_failed_run = [&](const ToolRunResult& run) {
        report.exit_code = run.crashed ? 0 : run.exit_code;
        const auto [status, message] = failed_run(run, QStringLiteral("normalization"));
        complete(status, message);
    };

    const OutputFormat* format = find_output_format(request.format_name);
    log.begin(logging::log_entry_banner() + normalization_start_message(request, request.input) + QLatin1Char('\n'));
    if (!format) {
        complete(JobStatus::UnknownError, unknown(QStringLiteral("unknown output format \"") + request.format_name +
                                                  QLatin1Char('"')));
        return report;
    }
    OutputNames names = output_names(request.input, format->extension);
    if (!request.output_file.isEmpty() && !request.temporary_file.isEmpty())
        names = {request.output_file, request.temporary_file};
    report.output_file = names.output_file;

    // A temporary file left by an earlier run carries this program's name: it is ours to remove,
    // and the tool must never find it (it would stop at an overwrite question).
    QString error;
    if (!remove_if_exists(names.temporary_output_file, &error)) {
        complete(JobStatus::UnknownError, unknown(error));
        return report;
    }

    // First the measurement, of the input as the output will carry it: it tells whether the input can
    // be measured at all, how long it is, what gain reaches the target, and which stream is a cover.
    const QStringList measure_arguments = output_measurement_arguments(request.input);
    log.add(command_line_text(QStringLiteral("normalization_log_measure_command"), request, measure_arguments));
    meter::PcmMeasurement pcm;
    const ToolRunResult measurement = detail::run_tool_for(request.ffmpeg, measure_arguments, listener, slot, &pcm);
    report.tool_output = measurement.output;
    if (tool_started(measurement)) log.add(measurement.output);
    if (!tool_succeeded(measurement)) {
        complete_failed_run(measurement);
        return report;
    }
    QString unreadable;
    const std::optional<LoudnessValues> input = read_measurement(pcm, &unreadable);
    if (!input) {
        complete(JobStatus::Error, unreadable);
        return report;
    }
    report.loudness = *input;
    log.add(measured_values_text(*input) + QLatin1Char('\n'));
    if (!input->measurable()) {
        complete(JobStatus::Error, get_text(QStringLiteral("normalization_too_quiet_error_message")));
        return report;
    }
    // The targets were checked when the request was made.
    const double target_lufs = request.target_lufs.value;
    const double ceiling = request.target_true_peak.value;
    GainPlan plan;
    if (request.gain_db) {
        plan.choice = GainChoice::Fixed;
        plan.gain_db = plan.wanted_gain_db = *request.gain_db;
        plan.predicted_peak_dbtp = input->true_peak_dbtp + *request.gain_db;
    } else {
        plan = plan_gain(*input, input->duration_seconds, target_lufs, ceiling, request.gain_mode == GainMode::TwoPass);
    }
    report.gain = plan;
    if (const QString note = gain_note(plan, request, *input, SHOWN_DECIMALS); !note.isEmpty()) {
        report.notes << note.split(QLatin1Char('\n'));
        log.add(gain_note(plan, request, *input, MEASURED_DECIMALS) + QStringLiteral("\n\n"));
    }

    const NormalizationCommand command{gain_filter(plan, request, ceiling),
                                       format->carries_picture ? attached_picture_stream(measurement.output) : QString(),
                                       format->extra_options, format->codec, names.temporary_output_file};
    const QStringList arguments = normalization_arguments(request.input, command);
    log.add(command_line_text(QStringLiteral("normalization_log_ffmpeg_command"), request, arguments));

    {
        const ToolRunResult run = detail::run_tool_for(request.ffmpeg, arguments, listener, slot);
        report.tool_output = run.output;
        report.exit_code = run.crashed ? 0 : run.exit_code;
        if (!tool_started(run)) {
            complete_failed_run(run);
        } else {
            log.add(run.output);
            if (tool_succeeded(run)) {
                if (replace_file(names.temporary_output_file, names.output_file, &error))
                    complete(JobStatus::Success);
                else
                    complete(JobStatus::Error, get_text(QStringLiteral("normalization_rename_error"),
                                                        {{QStringLiteral("error"), error}}));
            } else if (!remove_if_exists(names.temporary_output_file, &error)) {
                complete(JobStatus::UnknownError, unknown(error));
            } else {
                complete_failed_run(run);
            }
        }
    }
    // Whatever failed, nothing of this run stays behind under the temporary name.
    if (report.status != JobStatus::Success && report.status != JobStatus::Cancel)
        remove_if_exists(names.temporary_output_file);
    if (report.status == JobStatus::Success && (request.verify_output || request.measure_output))
        verify_output(request, report, listener, slot, log);
    return report;
}

namespace {

// A tagging's outcome in the report, and its piece in the normalisation log (the log of the
// changes made to files).
void report_tagging(const tags::TagResult& result, JobReport& report, const JobRequest& request) {
    switch (result.status) {
    case tags::TagStatus::Written: report.status = JobStatus::Success; break;
    case tags::TagStatus::Skipped:
    case tags::TagStatus::Unsupported: report.status = JobStatus::Skipped; break;
    case tags::TagStatus::Failed: report.status = JobStatus::Error; break;
    }
    report.message = result.message;
    report.tag_format = result.format;
    report.tags_written = result.written;
    detail::JobLog log(JobKind::Tagging, request.log_config, request.log_writes);
    log.begin(logging::log_entry_banner() +
              get_text(QStringLiteral("tag_log_start_message"), {{QStringLiteral("filename"), request.input}}) +
              QLatin1Char('\n'));
    if (result.status == tags::TagStatus::Written)
        log.add(tag_written_text(result.format, result.written) + QLatin1Char('\n'));
    else if (result.status == tags::TagStatus::Failed)
        log.add(QStringLiteral("ERROR: ") + result.message + QLatin1Char('\n'));
    else
        log.add(result.message + QLatin1Char('\n'));
}

}  // namespace

QString tag_written_text(const QString& format, const QMap<QString, QString>& fields) {
    QStringList pairs;
    for (auto it = fields.begin(); it != fields.end(); ++it) pairs << it.key() + QLatin1Char('=') + it.value();
    return get_text(QStringLiteral("tag_written_message"),
                    {{QStringLiteral("format"), format}, {QStringLiteral("tags"), pairs.join(QStringLiteral(", "))}});
}

JobReport tag_file_thread_function(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    tags::TagRequest tagging;
    tagging.path = request.input;
    tagging.force = request.force_tags;
    tagging.values.album_lufs = request.album_lufs;
    tagging.values.album_peak_dbtp = request.album_peak_dbtp;

    JobReport report;
    // Told before anything is measured: a measurement takes seconds, this a few milliseconds.
    switch (tags::check_loudness_tags(request.input, tagging.values.has_album())) {
    case tags::TagCheck::Unsupported:
    case tags::TagCheck::Unreadable:
        // The tagging itself says why it cannot write, and touches nothing.
        report_tagging(tags::write_loudness_tags(tagging), report, request);
        break;
    case tags::TagCheck::Tagged:
        if (!request.force_tags) {
            tags::TagResult skipped;
            skipped.status = tags::TagStatus::Skipped;
            skipped.message = tags::tag_check_message(request.input, tags::TagCheck::Tagged);
            report_tagging(skipped, report, request);
            break;
        }
        [[fallthrough]];
    case tags::TagCheck::Untagged: {
        if (request.known_loudness) {
            report.loudness = request.known_loudness;
            report.analysis = request.known_loudness->texts;
        } else {
            JobRequest measure = request;
            measure.kind = JobKind::Analysis;
            report = audio_analysis_thread_function(measure, listener, slot);
            if (report.status != JobStatus::Success) break;  // its failure, as an analysis tells it
            if (!report.loudness) {
                report.status = JobStatus::Error;
                report.message = get_text(QStringLiteral("analysis_log_json_error"));
                break;
            }
        }
        tagging.values.track_lufs = report.loudness->integrated_lufs;
        tagging.values.track_peak_dbtp = report.loudness->true_peak_dbtp;
        report_tagging(tags::write_loudness_tags(tagging), report, request);
        break;
    }
    }
    report.kind = JobKind::Tagging;
    report.input = request.input;
    return report;
}

JobReport run_job(const JobRequest& request, JobListener& listener, ChildSlot& slot) {
    switch (request.kind) {
    case JobKind::Analysis: return audio_analysis_thread_function(request, listener, slot);
    case JobKind::Normalization: return normalize_audio_thread_function(request, listener, slot);
    case JobKind::BlockMeasurement: return block_measurement_thread_function(request, listener, slot);
    case JobKind::Tagging: return tag_file_thread_function(request, listener, slot);
    }
    return normalize_audio_thread_function(request, listener, slot);
}

}  // namespace loudwise::jobs
