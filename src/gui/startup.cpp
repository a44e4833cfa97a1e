#include "gui/startup.h"

#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/settings/file_locations.h"
#include "core/tools/termination_signals.h"
#include "gui/app_state.h"
#include "gui/desktop.h"
#include "gui/dialogs/build_settings.h"
#include "gui/main_window.h"
#include "gui/post_to_gui.h"
#include "gui/qt_translations.h"
#include "gui/style.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QStyleFactory>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace loudwise::gui {

// The kinds of control a platform theme can give a palette of its own.
constexpr const char* THEMED_CONTROL_KINDS[] = {
    "QAbstractButton", "QToolButton", "QCheckBox", "QRadioButton", "QComboBox", "QLineEdit",
    "QTextEdit", "QTextControl", "QPlainTextEdit", "QAbstractItemView", "QHeaderView", "QLabel",
    "QGroupBox", "QMenu", "QMenuBar", "QTabBar", "QMessageBoxLabel", "QAbstractSpinBox", "QProgressBar",
    "QScrollBar",
};

QPalette light_palette() {
    // Every colour is given here, none taken from the style or the desktop: a style's standard
    // palette follows the desktop's theme (dark buttons under a dark one), while the window's
    // backgrounds are fixed and light. So text and controls read the same on every desktop.
    const QColor button(QStringLiteral("#efefef"));
    QPalette palette(button, QColor(background_color));  // derives the shades and the disabled group
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, QColor(QStringLiteral("#f5f5f5")));
        palette.setColor(group, QPalette::Highlight, QColor(48, 140, 198));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, Qt::blue);
        palette.setColor(group, QPalette::ToolTipBase, QColor(QStringLiteral("#ffffdc")));
        palette.setColor(group, QPalette::ToolTipText, Qt::black);
        palette.setColor(group, QPalette::PlaceholderText, QColor(QStringLiteral("#707070")));
        palette.setColor(group, QPalette::BrightText, Qt::white);
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(QStringLiteral("#8c8c8c")));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(QStringLiteral("#8c8c8c")));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(QStringLiteral("#8c8c8c")));
    palette.setColor(QPalette::Disabled, QPalette::Base, button);
    return palette;
}

void apply_application_look() {
    QApplication::setStyle(QStyleFactory::create(STYLE_THEME_NAME));
    const QPalette light = light_palette();
    QApplication::setPalette(light);
    // A desktop theme also gives palettes of its own to kinds of controls (a dark one dark buttons
    // and fields); those would win over the application's, so each kind gets the light one too.
    for (const char* kind : THEMED_CONTROL_KINDS) QApplication::setPalette(light, kind);
    QApplication::setFont(QFont(DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE));
}

std::unique_ptr<MainWindow> start_up() {
    App& a = app();
    // A copy started in a folder holding lang/ keeps everything there; otherwise the user's folders.
    const settings::FileLocations where = settings::native_file_locations();
    i18n::set_language_folder(where.language_folder, where.language_candidates);
    a.config = std::make_unique<settings::Config>(i18n::current_language(), where);
    auto window = std::make_unique<MainWindow>(*a.config, a.runner);
    i18n::load_language(i18n::current_language());
    load_qt_translations(i18n::current_language());
    window->apply_language(QStringLiteral("main"));
    window->targets().update_lufs_entry_state();
    window->targets().update_true_peak_entry_state();
    window->restore_remembered_state();
    window->build_menu_bar();
    MainWindow* w = window.get();
    tools::watch_termination_signals(w, [w](int signal) { w->leave_after_signal(signal); });
    window->show();
    return window;
}

void shut_down(std::unique_ptr<MainWindow> window) { window.reset(); }

void announce_catalogue_problem(QWidget* window) {
    const auto problem = i18n::default_catalogue_problem();
    if (!problem) return;
    std::fprintf(stderr, "%s\n", qPrintable(*problem));
    // Once the window is on screen; the text is English, since the catalogue cannot be trusted.
    post_to_gui(window, [window, text = *problem] {
        gui::desktop().show_error(window, QStringLiteral("Loudwise"), text);
    });
}

namespace {

// A window program has no console of its own on Windows: when started from one without a
// redirection, what it prints goes to that console.
void write_to_the_starting_console() {
#ifdef Q_OS_WIN
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stdout);
    }
#endif
}

}  // namespace

int run_application(int argc, char** argv) {
    // Answered before any window or display is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            write_to_the_starting_console();
            std::fputs(qPrintable(build::version_text(QStringLiteral("loudwise"))), stdout);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(gui::BUILD_APP_ID);
    QIcon icon;
    for (const char* size : {"16x16", "32x32", "48x48", "256x256"})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    apply_application_look();
    std::unique_ptr<MainWindow> window = start_up();
    announce_catalogue_problem(window.get());
    const int code = QApplication::exec();
    shut_down(std::move(window));
    return code;
}

}  // namespace loudwise::gui
