// Faults seen through the window, with the fake tool: the window gets idle after Cancel or leaving
// (how soon is bench/faults' figure), the panel stays bounded, and text from outside is shown as
// plain text.

#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "gui/app_state.h"
#include "gui/desktop.h"
#include "gui/style.h"
#include "gui/main_window.h"
#include "gui/startup.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

#ifndef Q_OS_WIN
#include <csignal>
#include <unistd.h>
#endif

using namespace loudwise;
using loudwise::testing::AppFixture;

namespace {

constexpr qint64 MEMORY_BOUND_BYTES = 300LL * 1024 * 1024;

bool idle() {
    auto& c = testing::controls();
    return !testing::main_window().job().running() && c.start_button->isEnabled() && !c.cancel_button->isEnabled();
}

// A file the fake tool is to "read" is made empty when missing: the window checks that it exists.
void begin(const QString& file) {
    if (!QFileInfo::exists(file)) QFile(file).open(QIODevice::WriteOnly);
    auto& c = testing::controls();
    c.file_input->setText(file);
    c.output_format_combobox->setCurrentText(QStringLiteral("WAV"));
    testing::main_window().start_normalization();
}

qint64 longest_panel_line() {
    qint64 longest = 0;
    const QTextDocument* doc = testing::controls().process_info_field->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) longest = std::max<qint64>(longest, b.length());
    return longest;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestWindowFaults : public QObject {
    Q_OBJECT
private slots:
    // A fault runs, then Cancel or leaving: the window (or the program) is done within the bound.
    void fault_then_cancel_or_leaving_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("leave");
        QTest::newRow("endless output, Cancel") << "meter -20.0 -8.0 3.0;write_last_arg partial;endless" << false;
        QTest::newRow("endless output, leaving") << "meter -20.0 -8.0 3.0;write_last_arg partial;endless" << true;
        QTest::newRow("grandchild keeps the pipe, Cancel") << "meter -20.0 -8.0 3.0;write_last_arg partial;spawn_flooder GC;hang" << false;
        QTest::newRow("grandchild keeps the pipe, leaving") << "meter -20.0 -8.0 3.0;write_last_arg partial;spawn_flooder GC;wait" << true;
    }
    void fault_then_cancel_or_leaving() {
        QFETCH(QString, script);
        QFETCH(bool, leave);
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString grandchild = fixture.dir().file(QStringLiteral("grandchild.pid"));
        testing::ScopedFakeToolScript run(QString(script).replace(QStringLiteral("GC"), grandchild));
        const QString output = fixture.dir().file(QStringLiteral("song-Normalized.wav"));
        fixture.dir().write(QStringLiteral("song-Normalized.wav"), "old output");
        fixture.desktop().yes_no_answers = {true};
        testing::reset_peak_memory();
        begin(fixture.dir().file(QStringLiteral("song.wav")));
        const QString temporary = fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"));
        QTRY_VERIFY(QFile::exists(temporary));
        QTest::qWait(1000);  // the fault runs; the window keeps up meanwhile

        QElapsedTimer since;
        since.start();
        const int bound = testing::ENDS_WITHIN_MS;
        if (leave) {
            testing::main_window().end_running_job_and_wait();
        } else {
            testing::main_window().cancel_normalization();
            QTRY_VERIFY_WITH_TIMEOUT(idle(), bound);
        }
        const qint64 to_idle = since.elapsed();
        const qint64 peak = testing::peak_memory_bytes();
        qInfo("done %lld ms after %s, peak memory %lld MB, %d panel lines", static_cast<long long>(to_idle),
              leave ? "leaving" : "Cancel", static_cast<long long>(peak >> 20),
              testing::controls().process_info_field->blockCount());
        QVERIFY2(to_idle <= bound, qPrintable(QString::number(to_idle)));
        if (peak >= 0) QVERIFY2(peak < MEMORY_BOUND_BYTES, qPrintable(QString::number(peak >> 20) + " MB"));
        QVERIFY(testing::controls().process_info_field->blockCount() <= gui::PANEL_MAX_LINES);
        QVERIFY(longest_panel_line() <= gui::PANEL_MAX_LINE_CHARS + 1);

        QFile pid_file(grandchild);
        if (pid_file.open(QIODevice::ReadOnly))
            QVERIFY(testing::wait_until_gone(pid_file.readAll().trimmed().toLongLong(), bound));
        QVERIFY(!QFile::exists(temporary));
        QCOMPARE(read_file(output), QByteArray("old output"));
        QVERIFY(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty());
    }

    // SIGTERM, SIGINT or SIGHUP during a job: as leaving, so the tool's whole tree ends, the temporary
    // file goes and the old output stays.
    void termination_signal_during_a_job_data() {
        QTest::addColumn<int>("signal");
#ifndef Q_OS_WIN
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
#endif
    }
    void termination_signal_during_a_job() {
#ifdef Q_OS_WIN
        QSKIP("no termination signals on Windows");
#else
        QFETCH(int, signal);
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString grandchild = fixture.dir().file(QStringLiteral("grandchild.pid"));
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;write_last_arg partial;spawn_flooder ") + grandchild +
                                          QStringLiteral(";hang"));
        fixture.dir().write(QStringLiteral("song-Normalized.wav"), "old output");
        fixture.desktop().yes_no_answers = {true};
        begin(fixture.dir().file(QStringLiteral("song.wav")));
        const QString temporary = fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"));
        QTRY_VERIFY(QFile::exists(temporary) && QFile::exists(grandchild));
        QElapsedTimer since;
        since.start();
        QVERIFY(::kill(::getpid(), signal) == 0);
        const int bound = testing::ENDS_WITHIN_MS;
        QTRY_VERIFY_WITH_TIMEOUT(gui::app().runner.running() == 0, bound);
        qInfo("job ended %lld ms after the signal", static_cast<long long>(since.elapsed()));
        QFile pid_file(grandchild);
        QVERIFY(pid_file.open(QIODevice::ReadOnly));
        QVERIFY(testing::wait_until_gone(pid_file.readAll().trimmed().toLongLong(), bound));
        QVERIFY(!QFile::exists(temporary));
        QCOMPARE(read_file(fixture.dir().file(QStringLiteral("song-Normalized.wav"))), QByteArray("old output"));
#endif
    }

    // A 10 MB line, then exit 1: the panel and the box get it cut short; the box's details and the
    // log get the tool's output whole (as far as it is kept).
    void one_huge_line() {
        AppFixture fixture;
        fixture.use_fake_tools();
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;huge_line 10000000;exit 1"));
        begin(fixture.dir().file(QStringLiteral("song.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), testing::ENDS_WITHIN_MS);
        QVERIFY(longest_panel_line() <= gui::PANEL_MAX_LINE_CHARS + 1);
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(boxes.size(), 1);
        // The box's text is the tool's last lines (the huge one cut short) and what failed; the
        // tool's output goes to the details.
        const gui::BoxText texts = gui::box_text(boxes.first().text);
        for (const QString& line : texts.shown.split(QLatin1Char('\n')))
            QVERIFY(line.size() <= gui::MESSAGE_BOX_MAX_LINE_CHARS);
        QVERIFY(texts.shown.count(QLatin1Char('\n')) <= gui::MESSAGE_BOX_MAX_LINES);
        QVERIFY(boxes.first().text.size() < 2000);
        QVERIFY(boxes.first().details.contains(QString(1000, u'x')));
    }

    // Cancel in the same turn as Start, before the worker has started the child: the job ends as
    // cancelled and the old output stays.
    void cancel_right_after_start() {
        AppFixture fixture;
        fixture.use_fake_tools();
        // The tool waits before it writes, so a cancel that comes after all (a loaded machine) still
        // ends it before the output is replaced.
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;sleep 3000;write_last_arg new;exit 0"));
        const QString output = fixture.dir().file(QStringLiteral("song-Normalized.wav"));
        fixture.dir().write(QStringLiteral("song-Normalized.wav"), "old output");
        fixture.desktop().yes_no_answers = {true};
        begin(fixture.dir().file(QStringLiteral("song.wav")));
        testing::main_window().cancel_normalization();
        QTRY_VERIFY_WITH_TIMEOUT(idle(), testing::ENDS_WITHIN_MS);
        QVERIFY(fixture.desktop().of_kind(QStringLiteral("info")).isEmpty());
        QVERIFY(testing::controls().process_info_field->toPlainText().contains(
            i18n::get_text(QStringLiteral("normalization_canceled_by_user_message"))));
        QCOMPARE(read_file(output), QByteArray("old output"));
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"))));
    }

    // Markup in a language file or a file name is shown as it is written.
    void text_from_outside_is_plain() {
        AppFixture fixture;
        for (QLabel* label : testing::main_window().findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }

    // Without lang/en_US.json the program says why, once, in English.
    void missing_default_catalogue_is_said() {
        testing::AppOptions options;
        options.copy_languages = false;
        AppFixture fixture(options);
        const auto problem = i18n::default_catalogue_problem();
        QVERIFY(problem);
        QVERIFY(problem->contains(QStringLiteral("en_US.json")));
        gui::announce_catalogue_problem(&fixture.window());
        QTRY_COMPARE(fixture.desktop().of_kind(QStringLiteral("error")).size(), 1);
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("error")).first().text, *problem);
        fixture.dir().write(QStringLiteral("lang/en_US.json"), "{ not json");
        QVERIFY(i18n::default_catalogue_problem());
        fixture.dir().write(QStringLiteral("lang/en_US.json"), "{\"app_title\": \"x\"}");
        QVERIFY(!i18n::default_catalogue_problem());
    }
};

QTEST_MAIN(TestWindowFaults)
#include "test_window_faults.moc"
