// The batch window on a real screen with a window manager, as a user at 2x on a small screen sees
// it: batch_window_check OUTPUT_FOLDER LANGUAGE NAME (the pictures are OUTPUT/batch-NAME.png,
// OUTPUT/batch-NAME-cancelled.png and OUTPUT/batch-NAME-buttons.png). Run by
// tools/batch_window_check.sh under Xvfb with openbox (the platform xcb); it needs the real ffmpeg
// on PATH. It checks that the window lies on the usable screen with its buttons reachable and
// nothing to scroll sideways, saves the screen, waits for the accessibility check (it touches
// OUTPUT/ready and waits for OUTPUT/checked), then normalises six files two at a time, cancels
// after the first two and saves the screen again, at the list and at the buttons. Exit status 1
// when a check failed.

#include "app_fixture.h"
#include "gui/batch/batch_window.h"
#include "gui/main_window.h"
#include "gui/startup.h"
#include "test_audio.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QHeaderView>

#include <cstdio>

using namespace loudwise;

namespace {

bool failed = false;

void check(bool ok, const QString& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
    std::fflush(stdout);
    failed |= !ok;
}

QString rect_text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void save_screen(const QString& path) {
    QTest::qWait(500);  // the last repaint reaches the screen
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("saved %s\n", qPrintable(path));
}

// Nothing needs sideways scrolling: neither the content in the window nor the columns in the list.
void check_width(gui::BatchWindow* w) {
    auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("batch_content_scroll"));
    const int content = scroll->widget()->width(), viewport = scroll->viewport()->width();
    check(content <= viewport, QStringLiteral("the content (%1 wide) fits the window (%2)").arg(content).arg(viewport));
    QTableView* table = w->controls().table;
    const int columns = table->horizontalHeader()->length(), list = table->viewport()->width();
    check(columns <= list, QStringLiteral("the columns (%1 wide) fit the list (%2)").arg(columns).arg(list));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::apply_application_look();
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath();
    const QString code = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en_US");
    const QString name = QStringLiteral("/batch-") + (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("shot"));
    QDir().mkpath(out);
    QFile::remove(out + QStringLiteral("/ready"));

    testing::AppOptions options;
    options.options_ini = "[Settings]\nlanguage = " + code.toUtf8() + "\n";
    // The real screen, through the double (which answers the boxes).
    options.prepare_desktop = [](testing::FakeDesktop& d) {
        d.screen = QGuiApplication::primaryScreen()->size();
        d.available = QGuiApplication::primaryScreen()->availableGeometry();
    };
    testing::AppFixture fixture(options);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    std::printf("screen %s (logical pixels)\n", qPrintable(rect_text(available)));

    QStringList files;
    for (int i = 1; i <= 6; ++i) {
        const auto noise = testing::make_noise(fixture.dir().path(), QStringLiteral("%1 Track.wav").arg(i, 2, 10, QLatin1Char('0')),
                                               i <= 2 ? 2.0 : 60.0, -20.0 - i);
        if (!noise) qFatal("%s", qPrintable(noise.error));
        files << noise.path;
    }

    gui::MainWindow& main = testing::main_window();
    main.show();
    QTest::qWait(1500);  // the window manager frames it
    gui::BatchWindow* w = main.open_batch_window(files);
    QTest::qWait(2500);  // framed, then fitted again with the frame's real size
    check(available.contains(w->frameGeometry()),
          QStringLiteral("the batch window (%1) lies on the screen").arg(rect_text(w->frameGeometry())));
    check(available.contains(main.frameGeometry()),
          QStringLiteral("the main window (%1) lies on the screen").arg(rect_text(main.frameGeometry())));
    auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("batch_content_scroll"));
    check(scroll != nullptr, QStringLiteral("the batch window's content scrolls"));
    check_width(w);
    for (QPushButton* button : {w->controls().analyze_button, w->controls().normalize_button,
                                w->controls().cancel_button, w->controls().export_button,
                                w->controls().tag_button}) {
        scroll->ensureWidgetVisible(button);
        QApplication::processEvents();
        const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
        check(available.contains(on_screen.center()),
              QStringLiteral("%1 can be reached (%2)").arg(button->text(), rect_text(on_screen)));
    }
    scroll->ensureVisible(0, 0);
    save_screen(out + name + QStringLiteral(".png"));

    // The accessibility check runs against this process now.
    QFile ready(out + QStringLiteral("/ready"));
    if (ready.open(QIODevice::WriteOnly)) ready.close();
    const bool checked = QTest::qWaitFor([&] { return QFile::exists(out + QStringLiteral("/checked")); }, 60000);
    QFile::remove(out + QStringLiteral("/ready"));
    QFile::remove(out + QStringLiteral("/checked"));
    check(checked, QStringLiteral("the accessibility check answered"));

    w->controls().jobs_spinbox->setValue(2);
    w->normalize_all();
    check(QTest::qWaitFor([w] { return w->run().files_finished() >= 2; }, 120000), QStringLiteral("two files are written"));
    w->cancel_batch();
    check(QTest::qWaitFor([w] { return !w->run().running(); }, 30000), QStringLiteral("the cancelled batch ends"));
    int cancelled = 0, written = 0;
    for (const auto& row : w->model().list().rows()) {
        cancelled += row.status == batch::RowStatus::Cancelled;
        written += !row.output_file.isEmpty();
    }
    check(cancelled == 4 && written == 2, QStringLiteral("%1 rows cancelled, %2 written").arg(cancelled).arg(written));
    // A written row above a cancelled one in view, the cancelled one in focus.
    w->controls().table->setCurrentIndex(w->sorted()->mapFromSource(w->model().index(2, 0)));
    w->controls().table->scrollTo(w->sorted()->mapFromSource(w->model().index(1, 0)), QAbstractItemView::PositionAtTop);
    check_width(w);
    // The counter and the rows in view.
    scroll->ensureWidgetVisible(w->controls().progress_label);
    save_screen(out + name + QStringLiteral("-cancelled.png"));
    // A written row's details, and the buttons.
    w->controls().table->setCurrentIndex(w->sorted()->mapFromSource(w->model().index(1, 0)));
    scroll->ensureWidgetVisible(w->controls().export_button);
    save_screen(out + name + QStringLiteral("-buttons.png"));
    return failed ? 1 : 0;
}
