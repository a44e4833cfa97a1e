#include "gui/startup.h"

#include "gui/app_state.h"
#include "gui/jobs.h"
#include "gui/main_window.h"
#include "gui/playback.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "gui/relabel.h"
#include "gui/target_fields.h"
#include "gui/qt_translations.h"
#include "gui/remembered_state.h"

#include "core/tools/termination_signals.h"
#include "gui/desktop.h"
#include "gui/post_to_gui.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

namespace loudwise::app {

QPalette light_palette() {
    // Fusion's own palette is light whatever the desktop's theme; the fixed backgrounds of the
    // window and its groups are part of it, so text and controls always stand out against them.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(STYLE_THEME_NAME));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette(QColor(background_color));
    palette.setColor(QPalette::Window, QColor(background_color));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, QColor(QStringLiteral("#ffffdc")));
        palette.setColor(group, QPalette::ToolTipText, Qt::black);
        palette.setColor(group, QPalette::PlaceholderText, QColor(QStringLiteral("#707070")));
    }
    return palette;
}

void apply_application_look() {
    QApplication::setStyle(QStyleFactory::create(STYLE_THEME_NAME));
    QApplication::setPalette(light_palette());
    QApplication::setFont(QFont(DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE));
}

void start_up() {
    App& a = app();
    a.config = std::make_unique<settings::Config>(i18n::current_language());
    a.may_leave = confirm_leaving;
    create_main_window();
    i18n::load_language(i18n::current_language());
    load_qt_translations(i18n::current_language());
    i18n::apply_language(QStringLiteral("main"));
    loudness::update_lufs_entry_state();
    loudness::update_true_peak_entry_state();
    restore_remembered_state();
    build_menu_bar();
    loudness::watch_termination_signals(a.window, leave_after_signal);
    a.window->show();
}

void shut_down() {
    App& a = app();
    save_remembered_state();
    end_running_job_and_wait();
    loudness::stop_audio();
    delete a.window.data();
    a.running_job = Job::None;
    a.batch_running = false;
    a.controls = MainControls{};
}

void announce_catalogue_problem() {
    const auto problem = i18n::default_catalogue_problem();
    if (!problem) return;
    std::fprintf(stderr, "%s\n", qPrintable(*problem));
    // Once the window is on screen; the text is English, since the catalogue cannot be trusted.
    post_to_gui([text = *problem] {
        platform::desktop().show_error(app().window, QStringLiteral("Loudwise"), text);
    });
}

int run_application(int argc, char** argv) {
    QApplication application(argc, argv);
    apply_application_look();
    start_up();
    announce_catalogue_problem();
    const int code = QApplication::exec();
    shut_down();
    return code;
}

}  // namespace loudwise::app
