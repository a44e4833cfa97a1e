#include "gui/analysis.h"

#include "gui/activity.h"
#include "gui/app_state.h"
#include "gui/jobs.h"
#include "gui/panel_feed.h"
#include "core/i18n/catalogue.h"
#include "core/logging/rolling_log.h"
#include "core/loudness/file_names.h"
#include "gui/playback.h"
#include "core/tools/tool_process.h"
#include "core/tools/tools.h"
#include "gui/desktop.h"

#include <QLineEdit>
#include <QMainWindow>

namespace loudwise::loudness {

using i18n::get_text;

namespace {

void log_piece(const QString& text, logging::LogEntryPart part = logging::LogEntryPart::Continues) {
    logging::append_analysis_log(text, app::config(), part);
}

}  // namespace

void analyze_audio() {
    stop_audio();
    app::App& a = app::app();
    const QString file = a.controls.file_input->text();
    if (file.isEmpty()) {
        platform::desktop().show_error(a.window, get_text(QStringLiteral("analysis_no_file_error_title")),
                                       get_text(QStringLiteral("analysis_no_file_error_message")));
        return;
    }
    app::enter_analysing_state();
    app::update_process_info(
        get_text(QStringLiteral("analysis_start_message"), {{QStringLiteral("filename"), base_name(file)}}));
    log_piece(logging::log_entry_banner() +
                  get_text(QStringLiteral("analysis_start_message"), {{QStringLiteral("filename"), file}}) +
                  QLatin1Char('\n') + get_text(QStringLiteral("analysis_log_ffmpeg_command_generating")) +
                  QLatin1Char('\n'),
              logging::LogEntryPart::Begins);
    app::start_job_thread([file] { audio_analysis_thread_function(file); });
}

void audio_analysis_thread_function(const QString& file) {
    const QString program = tool_path(Tool::Ffmpeg, app::config().ffmpeg_path());
    const QStringList arguments = analysis_arguments(file);
    log_piece(get_text(QStringLiteral("analysis_log_ffmpeg_command")) + QLatin1Char('\n') + program +
              QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral("\n\n"));

    const auto feed = app::PanelFeed::create();
    auto complete = [&](const QString& status, const std::variant<AnalysisResult, QString>& result) {
        if (const QString* message = std::get_if<QString>(&result))
            log_piece(QStringLiteral("ERROR: ") + *message + QLatin1Char('\n'));
        feed->finish([status, file, result] { _update_gui_on_analysis_completion(status, file, result); });
    };

    ToolRunCallbacks callbacks;
    callbacks.started = [](const std::shared_ptr<ChildHandle>& handle) { app::app().analysis_process.set(handle); };
    callbacks.line = [&feed](const QString& line) { feed->add_line(line); };
    const ToolRunResult run = run_tool(program, arguments, callbacks);
    app::app().analysis_process.clear();

    if (run.outcome == ToolOutcome::NotFound) {
        complete(app::STATUS_FILE_NOT_FOUND, get_text(QStringLiteral("analysis_ffmpeg_not_found_error_message")));
        return;
    }
    if (run.outcome == ToolOutcome::StartFailed) {
        complete(app::STATUS_UNKNOWN_ERROR,
                 get_text(QStringLiteral("analysis_unknown_error_message"), {{QStringLiteral("error"), run.error}}));
        return;
    }
    if (run.exit_code != 0 || run.crashed) {
        complete(app::STATUS_ERROR, get_text(QStringLiteral("analysis_ffmpeg_error_message"),
                                             {{QStringLiteral("return_code"), QString::number(run.exit_code)},
                                              {QStringLiteral("stderr"), run.output}}));
        return;
    }
    log_piece(get_text(QStringLiteral("analysis_log_ffmpeg_output")) + QLatin1Char('\n') + run.output +
              QLatin1Char('\n'));
    if (const auto result = extract_analysis_result(run.output))
        complete(app::STATUS_SUCCESS, *result);
    else
        complete(app::STATUS_ERROR, get_text(QStringLiteral("analysis_log_json_error")));
}

void _update_gui_on_analysis_completion(const QString& status, const QString& file,
                                        const std::variant<AnalysisResult, QString>& result) {
    if (const AnalysisResult* r = std::get_if<AnalysisResult>(&result)) {
        const QString text =
            get_text(QStringLiteral("analysis_completed_message_process_info"),
                     {{QStringLiteral("filename"), base_name(file)}}) +
            QLatin1Char('\n') + get_text(QStringLiteral("analysis_result_input_i"), {{QStringLiteral("input_i"), r->input_i}}) +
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
