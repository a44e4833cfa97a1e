#include "gui/activity.h"

#include "core/i18n/catalogue.h"
#include "core/text/bounded_text.h"
#include "core/text/clock_text.h"
#include "gui/completion.h"
#include "gui/desktop.h"
#include "gui/file_field.h"
#include "gui/grid.h"
#include "gui/main_controls.h"
#include "gui/playback.h"
#include "gui/post_to_gui.h"
#include "gui/style.h"
#include "gui/window_job.h"

#include <QAccessible>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

namespace loudwise::gui {

QString progress_text(double fraction, qint64 elapsed_ms) {
    const double f = qBound(0.0, fraction, 1.0);
    const QString percent = QString::number(static_cast<int>(f * 100));
    // Too early for an estimate: the first seconds mostly show how fast the tool starts.
    if (f < PROGRESS_ESTIMATE_MIN_FRACTION || elapsed_ms < PROGRESS_ESTIMATE_MIN_MS)
        return i18n::get_text(QStringLiteral("progress_fraction_message"), {{QStringLiteral("percent"), percent}});
    const auto left_s = double(static_cast<qint64>(elapsed_ms / 1000.0 * (1.0 - f) / f + 0.5));
    const QString left = text::clock_text(left_s, text::clock_form_for(left_s));
    return i18n::get_text(QStringLiteral("progress_time_left_message"),
                          {{QStringLiteral("percent"), percent}, {QStringLiteral("time_left"), left}});
}

Activity::Activity(QWidget* window, MainControls& controls, WindowJob& job, Preview& preview)
    : window_(window), c_(controls), job_(job), preview_(preview) {}

void Activity::append_to_panel(const QString& text) {
    QPlainTextEdit* panel = c_.process_info_field;
    if (text.isEmpty()) return;
    const QString shown = text::clip_lines(text, PANEL_MAX_LINE_CHARS, PANEL_MAX_LINES);
    // The panel is read-only for the user only; writing goes through a cursor at its end.
    QTextCursor cursor(panel->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
    QScrollBar* bar = panel->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void Activity::show_progress() {
    grid_place(c_.content_grid, c_.progressbar, {7, 0, 1, 2}, STICK_EW, pad(GUI_PADX, GUI_LABEL_PADX * 2),
               pad(GUI_PADY));
    c_.progressbar->setRange(0, 0);  // indeterminate: moves while shown
    c_.progress_label->clear();
    grid_place(c_.content_grid, c_.progress_label, {7, 2}, STICK_W, pad(0, GUI_PADX), pad(GUI_PADY));
}

void Activity::hide_progress() {
    grid_forget(c_.content_grid, c_.progressbar);
    grid_forget(c_.content_grid, c_.progress_label);
}

void Activity::enter_job_state(jobs::JobKind kind) {
    job_.begin(kind, kind == jobs::JobKind::Analysis ? c_.analyze_button : c_.start_button);
    c_.open_folder_button->hide();
    c_.show_graph_button->hide();
    c_.start_button->setEnabled(false);
    c_.analyze_button->setEnabled(false);
    // A long analysis can be stopped as well as a normalisation.
    c_.cancel_button->setEnabled(true);
    c_.play_button->setEnabled(false);
    c_.stop_button->setEnabled(false);
    show_progress();
    clear_process_info();
}

void Activity::show_job_progress(double fraction) {
    if (!job_.running()) return;
    const QString text = progress_text(fraction, job_.elapsed_ms());
    c_.progress_label->setText(text);
    c_.progressbar->setAccessibleDescription(text);
}

void Activity::announce(const QString& text) {
    QPlainTextEdit* panel = c_.process_info_field;
    if (text.isEmpty()) return;
    // Screen readers read the panel's description when told it changed: the completion line.
    panel->setAccessibleDescription(text);
    QAccessibleEvent event(panel, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    QAccessibleEvent alert(panel, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void Activity::update_process_info(const QString& message) {
    if (message.isEmpty()) return;
    append_to_panel(message + QLatin1Char('\n'));
}

void Activity::update_process_info_lines(const QStringList& messages) {
    QString text;
    for (const QString& m : messages) {
        if (m.isEmpty()) continue;
        text += m;
        text += QLatin1Char('\n');
    }
    append_to_panel(text);
}

void Activity::clear_process_info() { c_.process_info_field->clear(); }

void Activity::enter_playing_state() {
    c_.play_button->setEnabled(false);
    c_.stop_button->setEnabled(true);
    c_.browse_button->setEnabled(false);
    c_.analyze_button->setEnabled(false);
    c_.start_button->setEnabled(false);
}

void Activity::set_batch_running(bool running) {
    batch_running_ = running;
    const bool free = !running && !job_.running() && !preview_.playback_process();
    c_.analyze_button->setEnabled(free);
    c_.start_button->setEnabled(free);
}

void Activity::enter_analysing_state() { enter_job_state(jobs::JobKind::Analysis); }
void Activity::enter_normalising_state() { enter_job_state(jobs::JobKind::Normalization); }

void Activity::_reset_playback_buttons() {
    preview_.forget();
    c_.play_button->setEnabled(file_field_holds_file(c_.file_input));
    c_.stop_button->setEnabled(false);
    c_.browse_button->setEnabled(true);
    const bool no_job = !job_.running() && !batch_running_;
    c_.analyze_button->setEnabled(no_job);
    c_.start_button->setEnabled(no_job);
}

void Activity::_update_gui_after_process(jobs::JobStatus status, jobs::JobKind process_type,
                                         const QString& message_text, const QString& error_message,
                                         const QString& details) {
    job_.end();
    // A preview started during the job plays on with its controls; its own end returns them.
    if (!preview_.playback_process()) _reset_playback_buttons();
    c_.cancel_button->setEnabled(false);
    hide_progress();

    const CompletionReport r = completion_report(status, process_type, message_text, error_message);
    if (r.known) {
        update_process_info(r.panel_line);
        announce(r.panel_line.trimmed());
        if (!r.box_title_key.isEmpty()) {
            const QString text = r.box_text_is_error ? error_message : i18n::get_text(r.box_text_key);
            if (details.isEmpty())
                gui::desktop().show_error(window_, i18n::get_text(r.box_title_key), text);
            else
                gui::desktop().show_error_details(window_, i18n::get_text(r.box_title_key), text, details);
        }
        gui::desktop().tone(r.tone_hz, r.tone_ms);
    }
    post_to_gui(
        window_,
        [this] {
            gui::desktop().force_focus(window_);
            // Back where the user was: the button that started the job.
            QWidget* button = job_.button();
            if (button && button->isEnabled()) button->setFocus(Qt::OtherFocusReason);
        },
        COMPLETION_FOLLOW_UP_DELAY_MS);
    post_to_gui(window_, [this] { gui::desktop().process_pending_events(window_); },
                COMPLETION_FOLLOW_UP_DELAY_MS);
}

}  // namespace loudwise::gui
