// Renders the Options and About dialogs in each shipped language to PNG files, to look for clipped
// or overlapping texts. Not a test: run by hand, e.g.
//   dialog_snapshots /tmp/shots            (offscreen or on a display)

#include "gui/dialogs/about_dialog.h"
#include "gui/startup.h"
#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "gui/dialogs/options_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

using namespace loudwise;

namespace {

// Grabs the first dialog `find` returns once it is up, then closes it.
void snapshot(const std::function<QWidget*()>& find, const std::function<void()>& open, const QString& file) {
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* dialog = find();
        if (!dialog || !dialog->isVisible()) return;
        timer.stop();
        QCoreApplication::processEvents();
        dialog->grab().save(file);
        std::printf("%s %dx%d\n", qPrintable(file), dialog->width(), dialog->height());
        dialog->close();
    });
    timer.start();
    open();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::apply_application_look();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/loudwise-dialogs");
    QDir().mkpath(out);
    for (const QString& code : i18n::LANGUAGE_CODES_LIST) {
        testing::AppOptions options;
        options.options_ini = "[Settings]\nlanguage = " + code.toLatin1() + "\nsingle_log_entry_enabled = False\n";
        testing::AppFixture fixture(options);
        const QString folder = QDir(out).absolutePath();
        snapshot([] { return testing::main_window().open_options_dialog(); },
                 [] { testing::main_window().show_options_dialog(); },
                 folder + QStringLiteral("/options_") + code + QStringLiteral(".png"));
        snapshot([] { return testing::main_window().findChild<QDialog*>(QStringLiteral("info_dialog")); },
                 [] { testing::main_window().show_info_box(); },
                 folder + QStringLiteral("/about_") + code + QStringLiteral(".png"));
    }
    return 0;
}
