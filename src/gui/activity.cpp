#include "gui/activity.h"

#include "gui/app_state.h"
#include "gui/batch/batch_window.h"
#include "gui/grid.h"
#include "gui/main_window.h"
#include "gui/playback.h"
#include "core/i18n/catalogue.h"
#include "gui/desktop.h"
#include "core/text/bounded_text.h"

#include <QAccessible>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

namespace loudwise::app {

namespace {

void append_to_panel(const QString& text) {
    QPlainTextEdit* panel = app().controls.process_info_field;
    if (!panel || text.isEmpty()) return;
    const QString shown = text::clip_lines(text, PANEL_MAX_LINE_CHARS, PANEL_MAX_LINES);
    // The panel is read-only for the user only; writing goes through a cursor at its end.
    QTextCursor cursor(panel->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
    QScrollBar* bar = panel->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void show_progress() {
    auto& c = app().controls;
    grid_place(c.content_grid, c.progressbar, {7, 0, 1, 2}, STICK_EW, pad(GUI_PADX, GUI_LABEL_PADX * 2), pad(GUI_PADY));
    c.progressbar->setRange(0, 0);  // indeterminate: moves while shown
    c.progress_label->clear();
    grid_place(c.content_grid, c.progress_label, {7, 2}, STICK_W, pad(0, GUI_PADX), pad(GUI_PADY));
}

void hide_progress() {
    auto& c = app().controls;
    grid_forget(c.content_grid, c.progressbar);
    grid_forget(c.content_grid, c.progress_label);
}

// "m:ss", or "h:mm:ss" from an hour on.
QString clock_text(qint64 seconds) {
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString mm_ss = QStringLiteral("%1:%2").arg(h > 0 ? QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'))
                                                             : QString::number(m))
                              .arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + mm_ss : mm_ss;
}

void enter_job_state(Job job) {
    auto& c = app().controls;
    app().running_job = job;
    app().job_button = job == Job::Analysis ? c.analyze_button : c.start_button;
    app().job_clock.start();
    c.open_folder_button->hide();
    c.start_button->setEnabled(false);
    c.analyze_button->setEnabled(false);
    // A long analysis can be stopped as well as a normalisation.
    c.cancel_button->setEnabled(true);
    c.play_button->setEnabled(false);
    c.stop_button->setEnabled(false);
    show_progress();
    clear_process_info();
    batch_window_job_state_changed();
}

}  // namespace

QString progress_text(double fraction, qint64 elapsed_ms) {
    const double f = qBound(0.0, fraction, 1.0);
    const QString percent = QString::number(static_cast<int>(f * 100));
    // Too early for an estimate: the first seconds mostly show how fast the tool starts.
    if (f < PROGRESS_ESTIMATE_MIN_FRACTION || elapsed_ms < PROGRESS_ESTIMATE_MIN_MS)
        return i18n::get_text(QStringLiteral("progress_fraction_message"), {{QStringLiteral("percent"), percent}});
    const auto left_s = static_cast<qint64>(elapsed_ms / 1000.0 * (1.0 - f) / f + 0.5);
    return i18n::get_text(QStringLiteral("progress_time_left_message"),
                          {{QStringLiteral("percent"), percent}, {QStringLiteral("time_left"), clock_text(left_s)}});
}

void show_job_progress(double fraction) {
    App& a = app();
    QLabel* label = a.controls.progress_label;
    if (!label || a.running_job == Job::None) return;
    const QString text = progress_text(fraction, a.job_clock.isValid() ? a.job_clock.elapsed() : 0);
    label->setText(text);
    a.controls.progressbar->setAccessibleDescription(text);
}

void announce(const QString& text) {
    QPlainTextEdit* panel = app().controls.process_info_field;
    if (!panel || text.isEmpty()) return;
    // Screen readers read the panel's description when told it changed: the completion line.
    panel->setAccessibleDescription(text);
    QAccessibleEvent event(panel, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    QAccessibleEvent alert(panel, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void update_process_info(const QString& message) {
    if (message.isEmpty()) return;
    append_to_panel(message + QLatin1Char('\n'));
}

void update_process_info_lines(const QStringList& messages) {
    QString text;
    for (const QString& m : messages) {
        if (m.isEmpty()) continue;
        text += m;
        text += QLatin1Char('\n');
    }
    append_to_panel(text);
}

void clear_process_info() {
    if (QPlainTextEdit* panel = app().controls.process_info_field) panel->clear();
}

void enter_playing_state() {
    auto& c = app().controls;
    c.play_button->setEnabled(false);
    c.stop_button->setEnabled(true);
    c.browse_button->setEnabled(false);
    c.analyze_button->setEnabled(false);
    c.start_button->setEnabled(false);
}

void set_batch_running(bool running) {
    App& a = app();
    a.batch_running = running;
    auto& c = a.controls;
    if (!c.analyze_button) return;
    const bool free = !running && a.running_job == Job::None && !a.playback_process;
    c.analyze_button->setEnabled(free);
    c.start_button->setEnabled(free);
}

void enter_analysing_state() { enter_job_state(Job::Analysis); }
void enter_normalising_state() { enter_job_state(Job::Normalization); }

void _reset_playback_buttons() {
    App& a = app();
    auto& c = a.controls;
    if (!c.play_button) return;
    a.playback_process = nullptr;
    c.play_button->setEnabled(loudness::file_field_holds_file());
    c.stop_button->setEnabled(false);
    c.browse_button->setEnabled(true);
    const bool no_job = a.running_job == Job::None && !a.batch_running;
    c.analyze_button->setEnabled(no_job);
    c.start_button->setEnabled(no_job);
}

CompletionReport completion_report(const QString& status, const QString& process_type, const QString& message_text,
                                   const QString& error_message) {
    CompletionReport r;
    const QString prefix = process_type.toLower();
    const QString error_line = QStringLiteral("\n>>>> ERROR: ") + error_message + QStringLiteral(" <<<<");
    if (status == STATUS_SUCCESS || status == STATUS_CANCEL) {
        r.known = true;
        r.panel_line = QStringLiteral("\n>>>> ") + message_text + QStringLiteral(" <<<<");
        r.tone_hz = status == STATUS_SUCCESS ? 1000 : 500;
        r.tone_ms = status == STATUS_SUCCESS ? 200 : 300;
    } else if (status == STATUS_ERROR || status == STATUS_FILE_NOT_FOUND || status == STATUS_UNKNOWN_ERROR) {
        r.known = true;
        r.panel_line = error_line;
        r.tone_hz = 1500;
        r.tone_ms = 500;
        if (status == STATUS_ERROR) {
            r.box_title_key = prefix + QStringLiteral("_ffmpeg_error_title");
            r.box_text_is_error = true;
        } else if (status == STATUS_FILE_NOT_FOUND) {
            r.box_title_key = prefix + QStringLiteral("_ffmpeg_not_found_error_title");
            r.box_text_is_error = true;
        } else {
            r.box_title_key = prefix + QStringLiteral("_unknown_error_title");
            r.box_text_key = prefix + QStringLiteral("_unknown_error_message_title_only");
        }
    }
    return r;
}

void _update_gui_after_process(const QString& status, const QString& process_type, const QString& message_text,
                               const QString& error_message, const QString& details) {
    App& a = app();
    auto& c = a.controls;
    if (!a.window) return;
    a.running_job = Job::None;
    // A preview started during the job plays on with its controls; its own end returns them.
    if (!a.playback_process) _reset_playback_buttons();
    c.cancel_button->setEnabled(false);
    hide_progress();
    batch_window_job_state_changed();

    const CompletionReport r = completion_report(status, process_type, message_text, error_message);
    if (r.known) {
        update_process_info(r.panel_line);
        announce(r.panel_line.trimmed());
        if (!r.box_title_key.isEmpty()) {
            const QString text = r.box_text_is_error ? error_message : i18n::get_text(r.box_text_key);
            if (details.isEmpty())
                platform::desktop().show_error(a.window, i18n::get_text(r.box_title_key), text);
            else
                platform::desktop().show_error_details(a.window, i18n::get_text(r.box_title_key), text, details);
        }
        platform::desktop().tone(r.tone_hz, r.tone_ms);
    }
    post_to_gui(
        [] {
            platform::desktop().force_focus(app().window);
            // Back where the user was: the button that started the job.
            QWidget* button = app().job_button;
            if (button && button->isEnabled()) button->setFocus(Qt::OtherFocusReason);
        },
        COMPLETION_FOLLOW_UP_DELAY_MS);
    post_to_gui([] { platform::desktop().process_pending_events(app().window); }, COMPLETION_FOLLOW_UP_DELAY_MS);
}

}  // namespace loudwise::app
