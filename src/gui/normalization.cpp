#include "gui/normalization.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/workers.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/output_formats.h"
#include "gui/activity.h"
#include "gui/app_state.h"
#include "gui/desktop.h"
#include "gui/jobs.h"
#include "gui/panel_feed.h"
#include "gui/playback.h"
#include "gui/target_fields.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QLineEdit>
#include <QMainWindow>

namespace loudwise::loudness {

using i18n::get_text;

void start_normalization() {
    if (app::app().batch_running) return;  // a batch holds the tool until it has ended
    stop_audio();
    app::App& a = app::app();
    auto& c = a.controls;
    const QString input = source_file();
    if (input.isEmpty()) {
        platform::desktop().show_error(a.window, get_text(QStringLiteral("normalization_no_file_error_title")),
                                       get_text(QStringLiteral("normalization_no_file_error_message")));
        return;
    }
    if (!source_file_usable(input)) return;
    const auto targets = resolve_loudness_targets();
    if (!targets) return;
    // The format box is filled from the format table, so its choice is always found.
    const OutputFormat* format = find_output_format(c.output_format_combobox->currentText());
    if (!format) return;
    const OutputNames names = output_names(input, format->extension);
    if (path_exists(names.output_file)) {
        platform::desktop().tone(1500, 500);
        const bool replace = platform::desktop().ask_yes_no(
            a.window, get_text(QStringLiteral("normalization_overwrite_confirmation_title")),
            get_text(QStringLiteral("normalization_overwrite_confirmation_message"),
                     {{QStringLiteral("output_filename"), base_name(names.output_file)}}));
        if (!replace) {
            // The panel must not go on showing an earlier run's completion as if it were this one.
            app::clear_process_info();
            app::update_process_info(get_text(QStringLiteral("normalization_overwrite_declined_message"),
                                              {{QStringLiteral("output_filename"), base_name(names.output_file)}}));
            return;
        }
    }
    jobs::JobRequest request = app::window_request(jobs::JobKind::Normalization, input);
    request.target_lufs = targets->lufs;
    request.target_true_peak = targets->true_peak;
    request.format_name = format->name;
    request.lufs_preset_name = c.lufs_preset_combobox->currentText();
    request.true_peak_preset_name = c.true_peak_preset_combobox->currentText();
    request.gain_mode = app::config().two_pass_enabled() ? jobs::GainMode::TwoPass : jobs::GainMode::Dynamic;
    request.verify_output = app::config().verify_output_enabled();

    app::enter_normalising_state();
    for (const QString& piece : jobs::normalization_start_message(request, base_name(input)).split(QLatin1Char('\n')))
        app::update_process_info(piece);
    app::start_window_job(std::move(request), [](const jobs::JobReport& report) { update_gui_on_completion(report); });
}

void cancel_normalization() {
    app::App& a = app::app();
    if (a.running_job != app::Job::None && a.runner.cancel(a.running_job_id)) {
        if (auto feed = a.running_feed.lock()) feed->drop_pending();
        app::update_process_info(get_text(a.running_job == app::Job::Analysis
                                              ? QStringLiteral("analysis_cancel_process_message")
                                              : QStringLiteral("normalization_cancel_process_message")));
    } else {
        platform::desktop().show_info(a.window, get_text(QStringLiteral("normalization_cancel_title")),
                                      get_text(QStringLiteral("normalization_no_process_cancel_message")));
    }
}

void update_gui_on_completion(const jobs::JobReport& report) {
    if (report.status == jobs::JobStatus::Error) {
        const app::FailureText failure =
            app::failure_text(report, QStringLiteral("normalization_ffmpeg_failed_message"));
        app::_update_gui_after_process(app::STATUS_ERROR, app::PROCESS_TYPE_NORMALIZATION, {}, failure.text,
                                       failure.details);
        return;
    }
    update_gui_on_completion(jobs::status_word(report.status), report.output_file, report.message, report.notes);
    // The written file is kept; the box says plainly that it missed.
    if (report.status == jobs::JobStatus::Success && report.output_off_target)
        platform::desktop().show_warning(app::app().window, get_text(QStringLiteral("normalization_verify_warning_title")),
                                         report.off_target_message);
}

void update_gui_on_completion(const QString& status, const QString& output_file, const QString& error_message,
                              const QStringList& notes) {
    if (status == app::STATUS_SUCCESS) {
        // The whole path: the file is found without knowing where the input was.
        const QString shown = QDir::toNativeSeparators(QFileInfo(output_file).absoluteFilePath());
        QString text = get_text(QStringLiteral("normalization_completed_message_process_info"),
                                {{QStringLiteral("output_filename"), shown}});
        for (const QString& note : notes) text += QLatin1Char('\n') + note;
        text += QLatin1Char('\n') + get_text(QStringLiteral("normalization_hint_log_file"));
        app::app().last_output_file = shown;
        app::_update_gui_after_process(status, app::PROCESS_TYPE_NORMALIZATION, text, {});
        if (QPushButton* open = app::app().controls.open_folder_button) open->show();
    } else if (status == app::STATUS_CANCEL) {
        app::_update_gui_after_process(status, app::PROCESS_TYPE_NORMALIZATION,
                                       get_text(QStringLiteral("normalization_canceled_by_user_message")), {});
    } else {
        app::_update_gui_after_process(status, app::PROCESS_TYPE_NORMALIZATION, {}, error_message);
    }
}

}  // namespace loudwise::loudness
