#include "gui/analysis.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/workers.h"
#include "core/loudness/file_names.h"
#include "gui/activity.h"
#include "gui/app_state.h"
#include "gui/desktop.h"
#include "gui/jobs.h"
#include "gui/playback.h"

#include <QLineEdit>
#include <QMainWindow>

namespace loudwise::loudness {

using i18n::get_text;

void analyze_audio() {
    if (app::app().batch_running) return;  // a batch holds the tool until it has ended
    stop_audio();
    app::App& a = app::app();
    const QString file = source_file();
    if (file.isEmpty()) {
        platform::desktop().show_error(a.window, get_text(QStringLiteral("analysis_no_file_error_title")),
                                       get_text(QStringLiteral("analysis_no_file_error_message")));
        return;
    }
    if (!source_file_usable(file)) return;
    app::enter_analysing_state();
    app::update_process_info(jobs::analysis_start_message(base_name(file)));
    app::start_window_job(app::window_request(jobs::JobKind::Analysis, file),
                          [](const jobs::JobReport& report) { _update_gui_on_analysis_completion(report); });
}

void _update_gui_on_analysis_completion(const jobs::JobReport& report) {
    if (report.status == jobs::JobStatus::Cancel) {
        app::_update_gui_after_process(app::STATUS_CANCEL, app::PROCESS_TYPE_ANALYSIS,
                                       get_text(QStringLiteral("analysis_canceled_by_user_message")), {});
        return;
    }
    if (report.status != jobs::JobStatus::Success) {
        const app::FailureText failure = app::failure_text(report, QStringLiteral("analysis_ffmpeg_failed_message"));
        app::_update_gui_after_process(jobs::status_word(report.status), app::PROCESS_TYPE_ANALYSIS, {}, failure.text,
                                       failure.details);
        return;
    }
    std::variant<AnalysisResult, QString> result = report.message;
    if (report.analysis) result = *report.analysis;
    _update_gui_on_analysis_completion(jobs::status_word(report.status), report.input, result,
                                       !report.loudness || report.loudness->measurable());
}

void _update_gui_on_analysis_completion(const QString& status, const QString& file,
                                        const std::variant<AnalysisResult, QString>& result, bool measurable) {
    if (const AnalysisResult* r = std::get_if<AnalysisResult>(&result)) {
        // Nothing passed the gate: the meter's floor value is no loudness, so a sentence stands there.
        const QString integrated =
            measurable ? get_text(QStringLiteral("analysis_result_input_i"), {{QStringLiteral("input_i"), r->input_i}})
                       : get_text(QStringLiteral("analysis_result_too_quiet"));
        const QString text =
            get_text(QStringLiteral("analysis_completed_message_process_info"),
                     {{QStringLiteral("filename"), base_name(file)}}) +
            QLatin1Char('\n') + integrated +
            QLatin1Char('\n') +
            get_text(QStringLiteral("analysis_result_input_tp"), {{QStringLiteral("input_tp"), r->input_tp}}) +
            QLatin1Char('\n') + get_text(QStringLiteral("analysis_result_lra"), {{QStringLiteral("lra"), r->lra}}) +
            QLatin1Char('\n') + get_text(QStringLiteral("analysis_hint_log_file"));
        app::_update_gui_after_process(status, app::PROCESS_TYPE_ANALYSIS, text, {});
    } else {
        app::_update_gui_after_process(status, app::PROCESS_TYPE_ANALYSIS, {}, std::get<QString>(result));
    }
}

}  // namespace loudwise::loudness
