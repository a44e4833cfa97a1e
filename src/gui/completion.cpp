#include "gui/completion.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/failure_text.h"
#include "core/jobs/result_text.h"
#include "core/loudness/file_names.h"

#include <QDir>
#include <QFileInfo>

namespace loudwise::gui {

using i18n::get_text;
using jobs::JobKind;
using jobs::JobStatus;

namespace {

QString analysis_result_text(const QString& file, const loudness::AnalysisResult& r, bool measurable) {
    // Nothing passed the gate: the meter's floor value is no loudness, so a sentence stands there.
    const QString integrated =
        measurable ? get_text(QStringLiteral("analysis_result_input_i"), {{QStringLiteral("input_i"), r.input_i}})
                   : get_text(QStringLiteral("analysis_result_too_quiet"));
    return get_text(QStringLiteral("analysis_completed_message_process_info"),
                    {{QStringLiteral("filename"), loudness::base_name(file)}}) +
           QLatin1Char('\n') + integrated + QLatin1Char('\n') +
           get_text(QStringLiteral("analysis_result_input_tp"), {{QStringLiteral("input_tp"), r.input_tp}}) +
           QLatin1Char('\n') + get_text(QStringLiteral("analysis_result_lra"), {{QStringLiteral("lra"), r.lra}}) +
           QLatin1Char('\n') + get_text(QStringLiteral("analysis_hint_log_file"));
}

}  // namespace

QString process_type_prefix(JobKind process_type) {
    return process_type == JobKind::Normalization ? QStringLiteral("normalization") : QStringLiteral("analysis");
}

Completion analysis_completion(const jobs::JobReport& report) {
    Completion c{report.status, JobKind::Analysis, {}, {}, {}};
    if (report.status == JobStatus::Cancel) {
        c.message_text = get_text(QStringLiteral("analysis_canceled_by_user_message"));
    } else if (report.status != JobStatus::Success) {
        const jobs::FailureText failure = jobs::failure_text(report, QStringLiteral("analysis_ffmpeg_failed_message"));
        c.error_message = failure.text;
        c.details = failure.details;
    } else if (report.analysis) {
        c.message_text =
            analysis_result_text(report.input, *report.analysis, !report.loudness || report.loudness->measurable());
    } else {
        c.error_message = report.message;
    }
    return c;
}

Completion normalization_completion(const jobs::JobReport& report) {
    Completion c{report.status, JobKind::Normalization, {}, {}, {}};
    if (report.status == JobStatus::Error) {
        const jobs::FailureText failure = jobs::failure_text(report, QStringLiteral("normalization_ffmpeg_failed_message"));
        c.error_message = failure.text;
        c.details = failure.details;
    } else if (report.status == JobStatus::Success) {
        // The whole path: the file is found without knowing where the input was.
        const QString path = QDir::toNativeSeparators(QFileInfo(report.output_file).absoluteFilePath());
        c.message_text = get_text(QStringLiteral("normalization_completed_message_process_info"),
                                  {{QStringLiteral("output_filename"), path}});
        if (const QString line = jobs::before_after_text(report); !line.isEmpty()) c.message_text += QLatin1Char('\n') + line;
        for (const QString& note : report.notes) c.message_text += QLatin1Char('\n') + note;
        const QString two_pass = i18n::without_mnemonic(get_text(QStringLiteral("options_two_pass_check")));
        if (const QString line = jobs::range_narrowed_text(report, two_pass); !line.isEmpty())
            c.message_text += QLatin1Char('\n') + line;
        c.message_text += QLatin1Char('\n') + get_text(QStringLiteral("normalization_hint_log_file"));
    } else if (report.status == JobStatus::Cancel) {
        c.message_text = get_text(QStringLiteral("normalization_canceled_by_user_message"));
    } else {
        c.error_message = report.message;
    }
    return c;
}

CompletionReport completion_report(JobStatus status, JobKind process_type, const QString& message_text,
                                   const QString& error_message) {
    CompletionReport r;
    const QString prefix = process_type_prefix(process_type);
    switch (status) {
    case JobStatus::Success:
    case JobStatus::Cancel:
        r.known = true;
        r.panel_line = QStringLiteral("\n>>>> ") + message_text + QStringLiteral(" <<<<");
        r.tone_hz = status == JobStatus::Success ? 1000 : 500;
        r.tone_ms = status == JobStatus::Success ? 200 : 300;
        break;
    case JobStatus::Error:
    case JobStatus::FileNotFound:
    case JobStatus::UnknownError:
        r.known = true;
        r.panel_line = QStringLiteral("\n>>>> ERROR: ") + error_message + QStringLiteral(" <<<<");
        r.tone_hz = 1500;
        r.tone_ms = 500;
        if (status == JobStatus::Error) {
            r.box_title_key = prefix + QStringLiteral("_ffmpeg_error_title");
            r.box_text_is_error = true;
        } else if (status == JobStatus::FileNotFound) {
            r.box_title_key = prefix + QStringLiteral("_ffmpeg_not_found_error_title");
            r.box_text_is_error = true;
        } else {
            r.box_title_key = prefix + QStringLiteral("_unknown_error_title");
            r.box_text_key = prefix + QStringLiteral("_unknown_error_message_title_only");
        }
        break;
    case JobStatus::Skipped: break;
    }
    return r;
}

}  // namespace loudwise::gui
