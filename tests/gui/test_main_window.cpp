#include "gui/app_state.h"
#include "gui/geometry.h"
#include "gui/grid.h"
#include "app_fixture.h"
#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/logging/rolling_log.h"
#include "gui/remembered_state.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace loudwise;
using loudwise::testing::AppFixture;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void placement_data() {
        QTest::addColumn<int>("sw");
        QTest::addColumn<int>("sh");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("1920x1080") << 1920 << 1080 << QPoint(515, 225);
        QTest::newRow("1366x768") << 1366 << 768 << QPoint(238, 69);
        QTest::newRow("smaller than the window") << 799 << 600 << QPoint(-46, -15);
    }
    void placement() {
        QFETCH(int, sw);
        QFETCH(int, sh);
        QFETCH(QPoint, expected);
        QCOMPARE(gui::centred_origin(0, 0, sw, sh, 890, 630), expected);
    }

    void title_without_catalogue() {
        testing::AppOptions options;
        options.copy_languages = false;
        AppFixture fixture(options);
        QCOMPARE(testing::main_window().windowTitle(), QStringLiteral("[app_title] v") + build::VERSION);
        QCOMPARE(testing::controls().browse_button->text(), QStringLiteral("[browse_file_button]"));
    }

    // Started where no lang/ is: the settings, the state and the logs go to the user's folders, each
    // made by its first write; the working directory gets nothing.
    void files_outside_a_portable_folder() {
        testing::AppOptions options;
        options.copy_languages = false;
        AppFixture fixture(options);
        const QDir settings(fixture.user_folders().settings_folder());
        const QDir logs(fixture.user_folders().log_folder());
        QCOMPARE(QFileInfo(gui::config().file_name()).absoluteFilePath(), settings.absoluteFilePath("options.ini"));
        QVERIFY(!settings.exists() && !logs.exists());

        QVERIFY(gui::config().save_options());
        testing::main_window().save_remembered_state();
        logging::append_log(QStringLiteral("entry\n"), gui::config());
        QVERIFY(QFile::exists(settings.filePath("options.ini")));
        QVERIFY(QFile::exists(settings.filePath("state.json")));
        QVERIFY(QFile::exists(logs.filePath("normalization.log")));
        QVERIFY2(QDir(fixture.dir().path()).isEmpty(), qPrintable(QDir(fixture.dir().path()).entryList().join(u' ')));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
