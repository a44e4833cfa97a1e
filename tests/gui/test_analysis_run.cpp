// Analysis through the real window: the real ffmpeg on generated tones for the main path, the fake
// tool for the faults.

#include "gui/app_state.h"
#include "gui/main_window.h"
#include "app_fixture.h"
#include "gui/batch/batch_window.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "process_check.h"
#include "core/i18n/catalogue.h"
#include "core/logging/rolling_log.h"
#include "core/tools/tools.h"
#include "test_audio.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace loudwise;
using loudwise::testing::AppFixture;

namespace {

QString panel() { return testing::controls().process_info_field->toPlainText(); }

// Starts an analysis of `file` and waits for its report.
// A file the fake tool is to "read" is made empty when missing: the window checks that it exists.
void analyse(const QString& file, int timeout_ms = 60000) {
    if (!QFileInfo::exists(file)) QFile(file).open(QIODevice::WriteOnly);
    testing::controls().file_input->setText(file);
    testing::main_window().analyze_audio();
    QTRY_VERIFY_WITH_TIMEOUT(!testing::main_window().job().running(), timeout_ms);
}

double shown_integrated_loudness() {
    const QString pattern = i18n::get_text(QStringLiteral("analysis_result_input_i"));
    const qsizetype at = pattern.indexOf(QStringLiteral("{input_i}"));
    const QString before = pattern.left(at);
    const QString text = panel();
    const qsizetype start = text.lastIndexOf(before);
    if (start < 0) return 999;
    const QString rest = text.mid(start + before.size());
    return rest.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('\n'), 0, 0).toDouble();
}

}  // namespace

class TestAnalysisRun : public QObject {
    Q_OBJECT
private slots:
    void real_tones_data() {
        QTest::addColumn<double>("lufs");
        QTest::newRow("-23 LUFS") << -23.0;
        QTest::newRow("-33 LUFS") << -33.0;
    }
    void real_tones() {
        QFETCH(double, lufs);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto tone = testing::make_tone_at_lufs(fixture.dir().path(), QStringLiteral("tone.wav"), lufs, 10.0);
        QVERIFY2(tone, qPrintable(tone.error));
        analyse(tone.path);
        QVERIFY2(qAbs(shown_integrated_loudness() - lufs) <= 0.1, qPrintable(panel()));
        QCOMPARE(fixture.desktop().kinds().first(), QStringLiteral("tone"));
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("tone")).first().frequency_hz, 1000);
        // The tool's own lines stood in the panel before the result (the panel's value has one
        // decimal), and the log holds the whole entry with the values to the hundredth.
        QVERIFY(panel().contains(QStringLiteral("Output #0, f32le, to 'pipe:1':")));
        const QString log = QString::fromUtf8(fixture.dir().read(logging::ANALYSIS_LOG_FILE_NAME));
        QVERIFY(log.startsWith(QStringLiteral("========================")));
        QVERIFY(log.contains(QStringLiteral("-f f32le pipe:1")));
        const QRegularExpression hundredth(QStringLiteral("Integrated loudness: (-\\d+\\.\\d\\d) LUFS"));
        const QRegularExpressionMatch logged = hundredth.match(log);
        QVERIFY2(logged.hasMatch(), qPrintable(log));
        QVERIFY(qAbs(logged.captured(1).toDouble() - shown_integrated_loudness()) <= 0.05);
    }

    void faults_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("title_key");   // empty: success
        QTest::addColumn<QStringList>("in_text");  // parts of the box text or, on success, of the panel
        const QString measured = QStringLiteral("meter -20.0 -1.5 3.2");
        QTest::newRow("non-zero exit") << "err first line;err second line;exit 3" << "analysis_ffmpeg_error_title"
                                       << QStringList{"3", "first line\nsecond line\n"};
        QTest::newRow("exit 1 is an error too") << "err bad input;exit 1" << "analysis_ffmpeg_error_title"
                                                << QStringList{"bad input"};
        QTest::newRow("no description of the audio") << "err nothing measured;pcm 4096" << "analysis_ffmpeg_error_title"
                                                     << QStringList{"key:analysis_log_json_error"};
        QTest::newRow("invalid utf-8") << "err_raw 7469746c653a20ff0a;" + measured << ""
                                       << QStringList{"-20.0", "-1.5", "3.2", QStringLiteral("title: \uFFFD")};
        QTest::newRow("too quiet to measure") << "meter -80.0 -1.5 0.0" << ""
                                              << QStringList{"key:analysis_result_too_quiet", "-1.5"};
        QTest::newRow("CR line ends") << "err_cr size= 1;err_cr size= 2;" + measured << ""
                                      << QStringList{"size= 1\nsize= 2\n"};
    }
    void faults() {
        QFETCH(QString, script);
        QFETCH(QString, title_key);
        QFETCH(QStringList, in_text);
        AppFixture fixture;
        fixture.use_fake_tools();
        testing::ScopedFakeToolScript run(script);
        analyse(fixture.dir().file(QStringLiteral("song.wav")));
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        if (title_key.isEmpty()) {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
            for (QString part : in_text) {
                if (part.startsWith(QLatin1String("key:"))) part = i18n::get_text(part.mid(4));
                QVERIFY2(panel().contains(part), qPrintable(panel()));
            }
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().title, i18n::get_text(title_key));
            for (QString part : in_text) {
                if (part.startsWith(QLatin1String("key:"))) part = i18n::get_text(part.mid(4));
                QVERIFY2(boxes.first().text.contains(part), qPrintable(boxes.first().text));
            }
            QVERIFY(fixture.dir().read(logging::ANALYSIS_LOG_FILE_NAME).contains("ERROR: "));
        }
    }

    void progress_lines_arrive_live() {
        AppFixture fixture;
        fixture.use_fake_tools();
        // The tool runs on after its first line until it is cancelled: the line shows while it runs.
        testing::ScopedFakeToolScript run(QStringLiteral("err_cr frame= 1;hang"));
        fixture.dir().write(QStringLiteral("x.wav"), {});
        testing::controls().file_input->setText(QStringLiteral("x.wav"));
        testing::main_window().analyze_audio();
        QTRY_VERIFY_WITH_TIMEOUT(panel().contains(QStringLiteral("frame= 1")), 30000);
        QVERIFY(testing::main_window().job().kind() == jobs::JobKind::Analysis);
        testing::controls().cancel_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!testing::main_window().job().running(), testing::ENDS_WITHIN_MS);
    }

    void missing_tool() {
        AppFixture fixture;
        const QString folder = fixture.dir().file(QStringLiteral("no such folder"));
        gui::config().set_ffmpeg_path(folder);
        analyse(QStringLiteral("song.wav"));
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, i18n::get_text(QStringLiteral("analysis_ffmpeg_not_found_error_title")));
        QCOMPARE(boxes.first().text, i18n::get_text(QStringLiteral("analysis_ffmpeg_not_found_error_message")));
        const QString log = QString::fromUtf8(fixture.dir().read(logging::ANALYSIS_LOG_FILE_NAME));
        // The tool as the user knows it: the platform's name, and on Windows "\\" throughout.
        const QString tool = QDir::toNativeSeparators(
            folder + QLatin1Char('/') + tools::executable_name(tools::Tool::Ffmpeg, tools::native_path_rule()));
        QVERIFY2(log.contains(tool + QStringLiteral(" -nostdin -i song.wav -map 0:a:0 -f f32le pipe:1")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("ERROR: ")));
    }

    void path_reaches_the_tool_as_one_argument() {
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString args_file = fixture.dir().file(QStringLiteral("args.txt"));
        testing::ScopedFakeToolScript run(QStringLiteral("args_to ") + args_file);
        const QString input = fixture.dir().file(QStringLiteral("Mój utwór – live.wav"));
        analyse(input);
        QFile file(args_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(args, tools::analysis_arguments(input));
        // The log shows the path unquoted.
        QVERIFY(QString::fromUtf8(fixture.dir().read(logging::ANALYSIS_LOG_FILE_NAME)).contains(QStringLiteral(" -i ") + input + QStringLiteral(" -map 0:a:0 -f")));
    }

    // The input is looked at before a tool starts: a path with nothing there, and a folder, each get
    // a box of their own naming the path, and no tool runs, for an analysis as for a normalisation.
    void input_is_checked_before_the_tool_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("normalise");
        QTest::newRow("missing, analysis") << false << false;
        QTest::newRow("a folder, analysis") << true << false;
        QTest::newRow("missing, normalisation") << false << true;
        QTest::newRow("a folder, normalisation") << true << true;
    }
    void input_is_checked_before_the_tool() {
        QFETCH(bool, folder);
        QFETCH(bool, normalise);
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString started = fixture.dir().file(QStringLiteral("started"));
        testing::ScopedFakeToolScript run(QStringLiteral("pid_to ") + started);
        const QString input = fixture.dir().file(QStringLiteral("take.wav"));
        if (folder) QVERIFY(QDir().mkdir(input));
        testing::controls().file_input->setText(input);
        normalise ? testing::main_window().start_normalization() : testing::main_window().analyze_audio();
        QCOMPARE(fixture.desktop().kinds(), QStringList{QStringLiteral("error")});
        const auto box = fixture.desktop().calls.first();
        QCOMPARE(box.title, i18n::get_text(QStringLiteral("source_file_missing_title")));
        QCOMPARE(box.text, i18n::get_text(folder ? QStringLiteral("source_file_not_a_file_message")
                                                 : QStringLiteral("source_file_missing_message"),
                                          {{QStringLiteral("filename"), QDir::toNativeSeparators(input)}}));
        QVERIFY(!testing::main_window().job().running());
        QVERIFY(testing::controls().analyze_button->isEnabled());
        QTest::qWait(100);
        QVERIFY(!QFile::exists(started));
        QVERIFY(!QFile::exists(fixture.dir().file(logging::ANALYSIS_LOG_FILE_NAME)));
        QVERIFY(!QFile::exists(fixture.dir().file(logging::LOG_FILE_NAME)));
    }

    // A tool that fails: the box opens with the tool's last lines (the cause), then says what failed;
    // the whole output is in the box's details, not in its text. Real ffmpeg on a file that is no audio.
    void failed_tool_shows_its_last_lines_first() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const QString input = fixture.dir().file(QStringLiteral("notes.wav"));
        fixture.dir().write(QStringLiteral("notes.wav"), QByteArray("these are no samples\n").repeated(50));
        analyse(input);
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(boxes.size(), 1);
        const auto& box = boxes.first();
        QCOMPARE(box.title, i18n::get_text(QStringLiteral("analysis_ffmpeg_error_title")));
        QVERIFY2(box.details.contains(QStringLiteral("ffmpeg version")), qPrintable(box.details));
        QVERIFY2(!box.text.contains(QStringLiteral("ffmpeg version")), qPrintable(box.text));
        QVERIFY2(box.text.split(QLatin1Char('\n')).size() <= 8, qPrintable(box.text));
        // ffmpeg names the input and what is wrong with it on its last line.
        const QString last_line = box.details.trimmed().section(QLatin1Char('\n'), -1).trimmed();
        QVERIFY2(box.text.startsWith(box.text.section(QLatin1Char('\n'), 0, 0)) && box.text.contains(last_line),
                 qPrintable(box.text));
        QVERIFY2(box.text.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("notes.wav")) ||
                     box.text.section(QLatin1Char('\n'), 1, 1).contains(QStringLiteral("notes.wav")),
                 qPrintable(box.text));
        QVERIFY2(box.text.endsWith(i18n::get_text(QStringLiteral("analysis_ffmpeg_failed_message"),
                                                  {{QStringLiteral("return_code"), QStringLiteral("1")}})),
                 qPrintable(box.text));
    }

    // A file without an audio stream (a picture, a video without sound) is told in the program's
    // words, in the window and in the batch, not with ffmpeg's advice about its map.
    void input_without_audio() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto picture = testing::render_lavfi(fixture.dir().path(), QStringLiteral("cover.png"),
                                                   QStringLiteral("color=c=red:s=16x16"), {"-frames:v", "1"});
        const auto video = testing::render_lavfi(fixture.dir().path(), QStringLiteral("silent film.mkv"),
                                                 QStringLiteral("color=c=blue:s=16x16:d=1"), {"-c:v", "ffv1"});
        QVERIFY2(picture && video, qPrintable(picture.error + video.error));
        const QString no_audio = i18n::get_text(QStringLiteral("input_no_audio_message"));
        analyse(picture.path);
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, no_audio);
        QVERIFY2(panel().contains(no_audio), qPrintable(panel()));
        gui::BatchWindow* w = testing::main_window().open_batch_window({picture.path, video.path});
        w->analyze_all();
        QTRY_VERIFY_WITH_TIMEOUT(!w->run().running(), 60000);
        for (const auto& row : w->model().list().rows()) {
            QCOMPARE(row.status, batch::RowStatus::Failed);
            QCOMPARE(row.message, no_audio);
        }
    }

    // Cancel stops an analysis as it stops a normalisation.
    void cancel_ends_an_analysis() {
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString pid_file = fixture.dir().file(QStringLiteral("pid"));
        testing::ScopedFakeToolScript run(QStringLiteral("pid_to ") + pid_file + QStringLiteral(";hang"));
        fixture.dir().write(QStringLiteral("x.wav"), {});
        auto& c = testing::controls();
        c.file_input->setText(QStringLiteral("x.wav"));
        c.analyze_button->click();
        QVERIFY(c.cancel_button->isEnabled());
        QTRY_VERIFY(QFile::exists(pid_file) && QFile(pid_file).size() > 0);
        c.cancel_button->click();
        QVERIFY(panel().contains(i18n::get_text(QStringLiteral("analysis_cancel_process_message"))));
        QTRY_VERIFY_WITH_TIMEOUT(!testing::main_window().job().running(), testing::ENDS_WITHIN_MS);
        QVERIFY2(panel().contains(QStringLiteral(">>>> ") +
                                  i18n::get_text(QStringLiteral("analysis_canceled_by_user_message")) +
                                  QStringLiteral(" <<<<")),
                 qPrintable(panel()));
        QVERIFY(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty());
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("tone")).value(0).frequency_hz, 500);
        QVERIFY(!c.cancel_button->isEnabled());
        // The focus goes back to the button that started the analysis.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(c.analyze_button));
    }

    void empty_field_shows_the_box_only() {
        AppFixture fixture;
        testing::main_window().analyze_audio();
        QCOMPARE(fixture.desktop().kinds(), QStringList{QStringLiteral("error")});
        QCOMPARE(fixture.desktop().calls.first().title, i18n::get_text(QStringLiteral("analysis_no_file_error_title")));
        QVERIFY(testing::controls().analyze_button->isEnabled());
        QVERIFY(!QFile::exists(fixture.dir().file(logging::ANALYSIS_LOG_FILE_NAME)));
    }

    // Leaving while an analysis runs ends its child and joins the worker.
    void leaving_ends_the_child() {
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString pid_file = fixture.dir().file(QStringLiteral("pid"));
        testing::ScopedFakeToolScript run(QStringLiteral("pid_to ") + pid_file + QStringLiteral(";hang"));
        fixture.dir().write(QStringLiteral("x.wav"), {});
        testing::controls().file_input->setText(QStringLiteral("x.wav"));
        testing::main_window().analyze_audio();
        QTRY_VERIFY(QFile::exists(pid_file) && QFile(pid_file).size() > 0);
        fixture.desktop().yes_no_answers = {true};
        QElapsedTimer clock;
        clock.start();
        testing::main_window().close();
        testing::main_window().end_running_job_and_wait();
        QVERIFY(clock.elapsed() < testing::ENDS_WITHIN_MS);
        QFile f(pid_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bool number = false;
        const qint64 pid = f.readAll().trimmed().toLongLong(&number);
        QVERIFY(number);
        QVERIFY(testing::process_gone(pid));
    }
};

QTEST_MAIN(TestAnalysisRun)
#include "test_analysis_run.moc"
