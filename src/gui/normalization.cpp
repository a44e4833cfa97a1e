#include "gui/normalization.h"

#include "gui/activity.h"
#include "gui/app_state.h"
#include "gui/jobs.h"
#include "gui/panel_feed.h"
#include "core/i18n/catalogue.h"
#include "core/logging/rolling_log.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/output_formats.h"
#include "gui/playback.h"
#include "gui/target_fields.h"
#include "core/tools/tool_process.h"
#include "core/tools/tools.h"
#include "gui/desktop.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>

namespace loudwise::loudness {

using i18n::get_text;

namespace {

void log_piece(const QString& text, logging::LogEntryPart part = logging::LogEntryPart::Continues) {
    logging::append_log(text, app::config(), part);
}

}  // namespace

void start_normalization() {
    stop_audio();
    app::App& a = app::app();
    auto& c = a.controls;
    const QString input = c.file_input->text();
    const QString format_name = c.output_format_combobox->currentText();
    const QString lufs_preset_name = c.lufs_preset_combobox->currentText();
    const QString true_peak_preset_name = c.true_peak_preset_combobox->currentText();
    if (input.isEmpty()) {
        platform::desktop().show_error(a.window, get_text(QStringLiteral("normalization_no_file_error_title")),
                                       get_text(QStringLiteral("normalization_no_file_error_message")));
        return;
    }
    const auto targets = resolve_loudness_targets();
    if (!targets) return;
    const OutputFormat* format = find_output_format(format_name);
    if (!format) return;
    const OutputNames names = output_names(input, format->extension);
    if (path_exists(names.output_file)) {
        platform::desktop().tone(1500, 500);
        const bool replace = platform::desktop().ask_yes_no(
            a.window, get_text(QStringLiteral("normalization_overwrite_confirmation_title")),
            get_text(QStringLiteral("normalization_overwrite_confirmation_message"),
                     {{QStringLiteral("output_filename"), base_name(names.output_file)}}));
        if (!replace) return;
    }
    QStringList command = {tool_path(Tool::Ffmpeg, app::config().ffmpeg_path())};
    command << normalization_arguments(input, targets->lufs, targets->true_peak, format->extra_options, format->codec,
                                       names.temporary_output_file);

    app::enter_normalising_state();
    auto start_message = [&](const QString& filename) {
        return get_text(QStringLiteral("normalization_start_message"),
                        {{QStringLiteral("filename"), filename},
                         {QStringLiteral("target_lufs"), targets->lufs},
                         {QStringLiteral("target_true_peak"), targets->true_peak},
                         {QStringLiteral("output_format"), format_name},
                         {QStringLiteral("lufs_preset_name"), lufs_preset_name},
                         {QStringLiteral("true_peak_preset_name"), true_peak_preset_name}});
    };
    for (const QString& piece : start_message(base_name(input)).split(QLatin1Char('\n'))) app::update_process_info(piece);
    log_piece(logging::log_entry_banner() + start_message(input) + QLatin1Char('\n') +
                  get_text(QStringLiteral("normalization_log_ffmpeg_command")) + QLatin1Char('\n') +
                  command.join(QLatin1Char(' ')) + QStringLiteral("\n\n"),
              logging::LogEntryPart::Begins);
    app::start_job_thread([command, names] {
        normalize_audio_thread_function(command, names.temporary_output_file, names.output_file);
    });
}

void normalize_audio_thread_function(const QStringList& ffmpeg_command, const QString& temporary_output_file,
                                     const QString& output_file) {
    app::App& a = app::app();
    const auto feed = app::PanelFeed::create();
    QString status;
    auto complete = [&](const QString& word, const QString& message = {}) {
        status = word;
        if (!message.isEmpty())  // only the failures carry a message
            log_piece(QStringLiteral("ERROR: ") + message + QLatin1Char('\n'));
        feed->finish([word, output_file, message] { update_gui_on_completion(word, output_file, message); });
    };
    auto unknown = [](const QString& error) {
        return get_text(QStringLiteral("normalization_unknown_error_message"), {{QStringLiteral("error"), error}});
    };

    // A temporary file left by an earlier run carries this program's name: it is ours to remove,
    // and the tool must never find it (it would stop at an overwrite question).
    QString error;
    if (!remove_if_exists(temporary_output_file, &error)) {
        complete(app::STATUS_UNKNOWN_ERROR, unknown(error));
    } else {
        ToolRunCallbacks callbacks;
        callbacks.started = [&a](const std::shared_ptr<ChildHandle>& handle) { a.normalization_process.set(handle); };
        callbacks.line = [&feed](const QString& line) { feed->add_line(line); };
        const ToolRunResult run = run_tool(ffmpeg_command.value(0), ffmpeg_command.mid(1), callbacks);

        if (run.outcome == ToolOutcome::NotFound) {
            complete(app::STATUS_FILE_NOT_FOUND, get_text(QStringLiteral("normalization_ffmpeg_not_found_error_message")));
        } else if (run.outcome == ToolOutcome::StartFailed) {
            complete(app::STATUS_UNKNOWN_ERROR, unknown(run.error));
        } else {
            log_piece(run.output);
            if (run.exit_code == 0 && !run.crashed && !run.killed_on_request) {
                if (replace_file(temporary_output_file, output_file, &error))
                    complete(app::STATUS_SUCCESS);
                else
                    complete(app::STATUS_ERROR, get_text(QStringLiteral("normalization_rename_error"),
                                                         {{QStringLiteral("error"), error}}));
            } else if (!remove_if_exists(temporary_output_file, &error)) {
                complete(app::STATUS_UNKNOWN_ERROR, unknown(error));
            } else if (run.killed_on_request) {
                complete(app::STATUS_CANCEL);
            } else {
                complete(app::STATUS_ERROR, get_text(QStringLiteral("normalization_ffmpeg_error_message"),
                                                     {{QStringLiteral("return_code"), QString::number(run.exit_code)},
                                                      {QStringLiteral("stderr"), run.output}}));
            }
        }
    }
    a.normalization_process.clear();
    if (status != app::STATUS_SUCCESS && status != app::STATUS_CANCEL) remove_if_exists(temporary_output_file);
}

void cancel_normalization() {
    app::App& a = app::app();
    if (a.normalization_process.terminate()) {
        app::update_process_info(get_text(QStringLiteral("normalization_cancel_process_message")));
    } else {
        platform::desktop().show_info(a.window, get_text(QStringLiteral("normalization_cancel_title")),
                                      get_text(QStringLiteral("normalization_no_process_cancel_message")));
    }
}

void update_gui_on_completion(const QString& status, const QString& output_file, const QString& error_message) {
    if (status == app::STATUS_SUCCESS) {
        const QString text = get_text(QStringLiteral("normalization_completed_message_process_info"),
                                      {{QStringLiteral("output_filename"), base_name(output_file)}}) +
                             QLatin1Char('\n') + get_text(QStringLiteral("normalization_hint_log_file"));
        app::_update_gui_after_process(status, app::PROCESS_TYPE_NORMALIZATION, text, {});
    } else if (status == app::STATUS_CANCEL) {
        app::_update_gui_after_process(status, app::PROCESS_TYPE_NORMALIZATION,
                                       get_text(QStringLiteral("normalization_canceled_by_user_message")), {});
    } else {
        app::_update_gui_after_process(status, app::PROCESS_TYPE_NORMALIZATION, {}, error_message);
    }
}

}  // namespace loudwise::loudness
