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

#include <algorithm>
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
    return dynamic_gain_filter(request.target_lufs.text, ceiling_dbtp);
}


// A run that measures a file: the written file's check (its values as a player will decode them).
// Nothing, with the reason in `why`, when it could not be measured.
std::optional<LoudnessValues> measure_file(const QString& path, const JobRequest& request, JobListener& listener,
                                           ChildSlot& slot, detail::JobLog& log, ToolRunResult* run_out, QString* why) {
    const QStringList arguments = analysis_arguments(path);
    log.add(command_line_text(QStringLiteral("normalization_log_verify_command"), request, arguments));
    meter::PcmMeasurement pcm;
    *run_out = detail::run_tool_for(request.ffmpeg, arguments, listener, slot, &pcm);
    log.add(run_out->output);
    *why = get_text(QStringLiteral("analysis_log_json_error"));
    return tool_succeeded(*run_out) ? read_measurement(pcm, why) : std::nullopt;
}

QString written_values_text(const LoudnessValues& output, int decimals) {
    return get_text(QStringLiteral("normalization_verify_result_message"),
                    {{QStringLiteral("lufs"), level_text(output.integrated_lufs, decimals)},
                     {QStringLiteral("true_peak"), level_text(output.true_peak_dbtp, decimals)}});
}

// The level a normalisation aims at: the target, but for a gain the ceiling limited or the
// caller's own, which aim at the level they give.
double aimed_level(const JobRequest& request, const JobReport& report) {
    if (report.gain && report.loudness &&
        (report.gain->choice == GainChoice::CeilingLimited || report.gain->choice == GainChoice::Fixed))
        return report.loudness->integrated_lufs + report.gain->gain_db;
    return request.target_lufs.value;
}

// Whether what was written misses what it aimed at by more than the tolerances; the warning then goes
// into the report and the log. The check takes the values as measured, not as shown.
void judge_output(const JobRequest& request, JobReport& report, detail::JobLog& log) {
    const LoudnessValues& output = *report.output_loudness;
    const double expected = aimed_level(request, report);
    const double ceiling = request.target_true_peak.value;
    report.output_off_target = !output.measurable() ||
                               std::abs(output.integrated_lufs - expected) > VERIFY_LOUDNESS_TOLERANCE_LU ||
                               output.true_peak_dbtp > ceiling + VERIFY_PEAK_TOLERANCE_DB;
    report.off_target_message.clear();
    if (!report.output_off_target) return;
    auto warning = [&](int decimals) {
        return get_text(QStringLiteral("normalization_verify_warning_message"),
                        {{QStringLiteral("lufs"), level_text(output.integrated_lufs, decimals)},
                         {QStringLiteral("true_peak"), level_text(output.true_peak_dbtp, decimals)},
                         {QStringLiteral("target_lufs"), level_text(expected, decimals)},
                         {QStringLiteral("target_true_peak"), request.target_true_peak.text}});
    };
    report.off_target_message = warning(SHOWN_DECIMALS);
    log.add(warning(MEASURED_DECIMALS) + QLatin1Char('\n'));
}

// Measures the written file once more, from the disk (the request's verify_output), in place of what
// the normalisation measured of it. A failed measurement does not undo the normalisation: it shows as
// a note, and what the run measured stays.
void verify_output(const JobRequest& request, JobReport& report, JobListener& listener, ChildSlot& slot,
                   detail::JobLog& log) {
    ToolRunResult run;
    QString why;
    const std::optional<LoudnessValues> output = measure_file(report.output_file, request, listener, slot, log, &run, &why);
    if (!output) {
        report.notes << why;
        log.add(why + QLatin1Char('\n'));
        return;
    }
    report.output_loudness = *output;
    log.add(written_values_text(*output, MEASURED_DECIMALS) + QLatin1Char('\n'));
}

// What one normalising run wrote: the tool run, and the meter's values of the pipe beside the file
// (the input's too when the run measured both).
struct WriteRun {
    ToolRunResult run;
    std::optional<LoudnessValues> input;
    std::optional<LoudnessValues> output;
    QString unreadable;  // why the pipe's audio could not be measured
};

WriteRun write_output(const JobRequest& request, const NormalizationCommand& command, JobListener& listener,
                      ChildSlot& slot, detail::JobLog& log) {
    WriteRun w;
    const QStringList arguments = normalization_arguments(request.input, command);
    log.add(command_line_text(QStringLiteral("normalization_log_ffmpeg_command"), request, arguments));
    const bool both = command.metered == MeteredAudio::InputAndOutput;
    meter::PcmMeasurement pcm(both ? 2 : 1);
    w.run = detail::run_tool_for(request.ffmpeg, arguments, listener, slot, &pcm);
    if (tool_started(w.run)) log.add(w.run.output);
    if (!tool_succeeded(w.run)) return w;
    const auto readings = pcm.finish_programmes();
    const auto& format = pcm.format();
    if (!readings) {
        QString message;
        (void)read_measurement(pcm, &message);
        w.unreadable = message;
        return w;
    }
    const int rate = format ? format->sample_rate : 0;
    const QString stereo = QStringLiteral("stereo");
    w.output = loudness_values(readings->back(), rate, stereo);
    if (both) w.input = loudness_values(readings->front(), rate, stereo);
    return w;
}

// How a normalisation corrects what it wrote (two passes, and every lossy file's ceiling).
constexpr int MAX_CORRECTIONS = 2;
// Two passes correct a written loudness further off than this, so that the file lands within
// TWO_PASS_TOLERANCE_LU of the target with room for the meters' small differences.
constexpr double LOUDNESS_CORRECTION_LU = 0.1;
constexpr double TWO_PASS_TOLERANCE_LU = 0.2;
// A written true peak may pass the ceiling by this much; beyond it the file is encoded again, with
// the peaks held lower by the excess and this margin.
constexpr double CEILING_ALLOWANCE_DB = 0.1;
constexpr double CEILING_CORRECTION_MARGIN_DB = 0.1;
// The one-pass mode measures this much of the input before it writes: enough to list the input's
// streams and to tell an input shorter than SHORT_INPUT_SECONDS, which it then has measured whole.
constexpr double SHORT_INPUT_PROBE_SECONDS = SHORT_INPUT_SECONDS + 0.5;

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

    // The targets were checked when the request was made.
    const double target_lufs = request.target_lufs.value;
    const double ceiling = request.target_true_peak.value;
    const bool two_pass = request.gain_mode == GainMode::TwoPass && !request.gain_db;
    const bool one_pass = request.gain_mode == GainMode::Dynamic && !request.gain_db;
    // How far below the ceiling the filters hold the peaks: a lossy encoder adds to them.
    double headroom = format->encoder_peak_headroom_db;

    // First the measurement of the input as the output will carry it: it tells whether the input can
    // be measured at all, how long it is, what gain reaches the target, and which stream is a cover.
    // The one-pass run measures the input as it writes, so here it takes only the input's start:
    // the listing, and whether the input is short (then that measurement is of all of it).
    const QStringList measure_arguments =
        output_measurement_arguments(request.input, one_pass ? std::optional(SHORT_INPUT_PROBE_SECONDS) : std::nullopt);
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
    const std::optional<LoudnessValues> measured = read_measurement(pcm, &unreadable);
    if (!measured) {
        complete(JobStatus::Error, unreadable);
        return report;
    }
    const bool measured_whole = !one_pass || measured->duration_seconds < SHORT_INPUT_SECONDS;
    GainPlan plan;  // Dynamic
    if (measured_whole) {
        report.loudness = *measured;
        log.add(measured_values_text(*measured) + QLatin1Char('\n'));
        if (!measured->measurable()) {
            complete(JobStatus::Error, get_text(QStringLiteral("normalization_too_quiet_error_message")));
            return report;
        }
        if (request.gain_db) {
            plan.choice = GainChoice::Fixed;
            plan.gain_db = plan.wanted_gain_db = *request.gain_db;
            plan.predicted_peak_dbtp = measured->true_peak_dbtp + *request.gain_db;
        } else {
            plan = plan_gain(*measured, measured->duration_seconds, target_lufs, ceiling - headroom, two_pass);
        }
    }
    const QString picture = format->carries_picture ? attached_picture_stream(measurement.output) : QString();

    // Write, measure what was written, and correct it where it missed: two passes reach the target
    // also where the limiter took loudness away, and every file keeps the ceiling after its encoder.
    std::optional<LoudnessValues> written;
    std::optional<std::pair<double, double>> earlier;  // an earlier run's gain and written loudness
    int corrections = 0;
    QStringList correction_notes;  // what the window shows of the corrections
    bool ended = false;            // a run failed or was cancelled; the report says how
    auto end = [&](JobStatus status, const QString& message) {
        complete(status, message);
        ended = true;
    };
    auto end_failed_run = [&](const ToolRunResult& run) {
        complete_failed_run(run);
        ended = true;
    };
    for (;;) {
        NormalizationCommand command{{}, picture, format->extra_options, format->codec, names.temporary_output_file,
                                     MeteredAudio::Output};
        command.audio_filter = gain_filter(plan, request, ceiling - headroom);
        if (plan.choice == GainChoice::Dynamic) command.metered = MeteredAudio::InputAndOutput;
        const WriteRun w = write_output(request, command, listener, slot, log);
        report.tool_output = w.run.output;
        report.exit_code = w.run.crashed ? 0 : w.run.exit_code;
        if (!tool_succeeded(w.run)) {
            if (tool_started(w.run) && !remove_if_exists(names.temporary_output_file, &error))
                end(JobStatus::UnknownError, unknown(error));
            else
                end_failed_run(w.run);
            break;
        }
        if (!w.output || (command.metered == MeteredAudio::InputAndOutput && !w.input)) {
            end(JobStatus::Error, w.unreadable);
            break;
        }
        if (w.input) {
            report.loudness = *w.input;
            log.add(measured_values_text(*w.input) + QLatin1Char('\n'));
            if (!w.input->measurable()) {
                end(JobStatus::Error, get_text(QStringLiteral("normalization_too_quiet_error_message")));
                break;
            }
        }
        written = w.output;
        // A lossy file is not what its encoder was given: what a player decodes of it is measured.
        if (format->lossy()) {
            ToolRunResult check;
            QString why;
            if (const auto decoded =
                    measure_file(names.temporary_output_file, request, listener, slot, log, &check, &why)) {
                written = decoded;
            } else if (check.killed_on_request) {
                end_failed_run(check);
                break;
            } else {
                report.notes << why;
                log.add(why + QLatin1Char('\n'));
            }
        }
        log.add(written_values_text(*written, MEASURED_DECIMALS) + QLatin1Char('\n'));
        report.gain = plan;
        if (corrections == MAX_CORRECTIONS || plan.choice == GainChoice::Fixed) break;

        bool again = false;
        const double peak_excess = written->true_peak_dbtp - ceiling;
        if (peak_excess > CEILING_ALLOWANCE_DB) {
            const QString note = get_text(QStringLiteral("normalization_encoder_peak_message"),
                                          {{QStringLiteral("true_peak"), level_text(written->true_peak_dbtp, SHOWN_DECIMALS)},
                                           {QStringLiteral("ceiling"), request.target_true_peak.text},
                                           {QStringLiteral("headroom"), level_text(peak_excess + CEILING_CORRECTION_MARGIN_DB, SHOWN_DECIMALS)}});
            correction_notes << note;
            log.add(note + QLatin1Char('\n'));
            headroom += peak_excess + CEILING_CORRECTION_MARGIN_DB;
            if (plan.choice == GainChoice::CeilingLimited) plan.gain_db -= peak_excess + CEILING_CORRECTION_MARGIN_DB;
            again = true;
        }
        const double miss = target_lufs - written->integrated_lufs;
        const bool aims_at_target =
            two_pass && (plan.choice == GainChoice::Linear || plan.choice == GainChoice::LimitedGain);
        if (aims_at_target && written->measurable() && std::abs(miss) > LOUDNESS_CORRECTION_LU) {
            // The written loudness follows the gain one to one without the limiter; with it, less: after
            // a first step the slope seen between the two runs sizes the next.
            double step = miss;
            if (earlier && std::abs(plan.gain_db - earlier->first) > 0.01) {
                const double slope = (written->integrated_lufs - earlier->second) / (plan.gain_db - earlier->first);
                if (slope > 0.1) step = std::clamp(miss / slope, -3 * std::abs(miss), 3 * std::abs(miss));
            }
            earlier = std::pair(plan.gain_db, written->integrated_lufs);
            plan.gain_db += step;
            const QString note = get_text(QStringLiteral("normalization_gain_corrected_message"),
                                          {{QStringLiteral("lufs"), level_text(written->integrated_lufs, SHOWN_DECIMALS)},
                                           {QStringLiteral("gain"), signed_decibels(plan.gain_db)}});
            correction_notes << note;
            log.add(note + QLatin1Char('\n'));
            again = true;
        }
        // One linear gain that would now pass the lowered ceiling takes the limiter.
        if (again && plan.choice == GainChoice::Linear && report.loudness &&
            report.loudness->true_peak_dbtp + plan.gain_db > ceiling - headroom) {
            plan.choice = two_pass ? GainChoice::LimitedGain : GainChoice::CeilingLimited;
            plan.wanted_gain_db = plan.gain_db;
            plan.predicted_peak_dbtp = report.loudness->true_peak_dbtp + plan.gain_db;
        }
        if (plan.choice == GainChoice::CeilingLimited && report.loudness)
            plan.gain_db = std::min(plan.gain_db, ceiling - headroom - report.loudness->true_peak_dbtp);
        if (!again) break;
        ++corrections;
        if (!remove_if_exists(names.temporary_output_file, &error)) {
            end(JobStatus::UnknownError, unknown(error));
            break;
        }
    }
    if (!ended) {
        if (replace_file(names.temporary_output_file, names.output_file, &error))
            complete(JobStatus::Success);
        else
            complete(JobStatus::Error, get_text(QStringLiteral("normalization_rename_error"), {{QStringLiteral("error"), error}}));
    }
    // Whatever failed, nothing of this run stays behind under the temporary name.
    if (report.status != JobStatus::Success) {
        remove_if_exists(names.temporary_output_file);
        return report;
    }

    // What was applied (the plan of the run that wrote the file), and how it was corrected.
    const GainPlan applied = *report.gain;
    if (report.loudness) {
        if (const QString note = gain_note(applied, request, *report.loudness, SHOWN_DECIMALS); !note.isEmpty()) {
            report.notes << note.split(QLatin1Char('\n'));
            log.add(gain_note(applied, request, *report.loudness, MEASURED_DECIMALS) + QStringLiteral("\n\n"));
        }
    }
    report.notes << correction_notes;
    report.output_loudness = written;
    if (two_pass && applied.choice == GainChoice::LimitedGain && written->measurable() &&
        std::abs(target_lufs - written->integrated_lufs) > TWO_PASS_TOLERANCE_LU) {
        const QString note = get_text(QStringLiteral("normalization_limiter_uncorrected_message"),
                                      {{QStringLiteral("lufs"), level_text(written->integrated_lufs, SHOWN_DECIMALS)},
                                       {QStringLiteral("corrections"), QString::number(corrections)}});
        report.notes << note;
        log.add(note + QLatin1Char('\n'));
    }
    if (request.verify_output && !format->lossy()) verify_output(request, report, listener, slot, log);
    judge_output(request, report, log);
    // The dynamic normaliser missed: two passes, one linear gain from a measurement, are worth offering.
    report.two_pass_suggested = report.output_off_target && applied.choice == GainChoice::Dynamic;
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
