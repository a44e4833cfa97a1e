#include "gui/activity.h"
#include "gui/grid.h"
#include "app_fixture.h"
#include "core/i18n/catalogue.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QtTest>

using namespace loudwise;
using loudwise::testing::AppFixture;

namespace {

using jobs::JobKind;
using jobs::JobStatus;

gui::Activity& activity() { return testing::main_window().activity(); }

struct Buttons {
    bool browse, play, stop, analyze, start, cancel;
    bool operator==(const Buttons&) const = default;
};

Buttons buttons() {
    auto& c = testing::controls();
    return {c.browse_button->isEnabled(), c.play_button->isEnabled(), c.stop_button->isEnabled(),
            c.analyze_button->isEnabled(), c.start_button->isEnabled(), c.cancel_button->isEnabled()};
}

QString panel() { return testing::controls().process_info_field->toPlainText(); }

// The table's words as the engine's values; a word outside it is a status the window does not report.
JobStatus status_of(const QString& word) {
    for (const auto status : {JobStatus::Success, JobStatus::Error, JobStatus::Cancel,
                              JobStatus::FileNotFound, JobStatus::UnknownError})
        if (jobs::status_word(status) == word) return status;
    return JobStatus::Skipped;
}

JobKind kind_of(const QString& word) {
    return word == QLatin1String("Normalization") ? JobKind::Normalization : JobKind::Analysis;
}

bool progress_shown() {
    auto& c = testing::controls();
    return gui::grid_is_placed(c.content_grid, c.progressbar);
}

}  // namespace

class TestActivity : public QObject {
    Q_OBJECT
private slots:
    void panel_lines() {
        AppFixture fixture;
        activity().update_process_info(QString());
        QCOMPARE(panel(), QString());
        activity().update_process_info(QStringLiteral("   "));
        activity().update_process_info(QStringLiteral("two"));
        QCOMPARE(panel(), QStringLiteral("   \ntwo\n"));
        activity().update_process_info_lines({QStringLiteral("a"), QString(), QStringLiteral("b")});
        QCOMPARE(panel(), QStringLiteral("   \ntwo\na\nb\n"));
        activity().clear_process_info();
        QCOMPARE(panel(), QString());
    }

    void state_table() {
        AppFixture fixture;
        auto& c = testing::controls();
        QCOMPARE(buttons(), (Buttons{true, false, false, true, true, false}));
        QVERIFY(!progress_shown());

        // Play follows whether the field names a file, typed or not.
        fixture.dir().write(QStringLiteral("song.wav"), "RIFF");
        QDir().mkdir(fixture.dir().file(QStringLiteral("folder.wav")));
        c.file_input->setText(QStringLiteral("missing.wav"));
        QCOMPARE(buttons().play, false);
        c.file_input->setText(QStringLiteral("folder.wav"));
        QCOMPARE(buttons().play, false);
        c.file_input->setText(QStringLiteral(" \"song.wav\" "));
        QCOMPARE(buttons().play, true);
        c.file_input->clear();
        QCOMPARE(buttons().play, false);
        c.file_input->setText(QStringLiteral("song.wav"));

        activity().enter_analysing_state();
        QCOMPARE(buttons(), (Buttons{true, false, false, false, false, true}));  // an analysis can be cancelled
        QVERIFY(progress_shown());
        activity()._update_gui_after_process(JobStatus::Success, JobKind::Analysis, QStringLiteral("ok"), {});
        QCOMPARE(buttons(), (Buttons{true, true, false, true, true, false}));
        QVERIFY(!progress_shown());

        activity().enter_normalising_state();
        QCOMPARE(buttons(), (Buttons{true, false, false, false, false, true}));
        c.file_input->clear();
        activity()._update_gui_after_process(JobStatus::Cancel, JobKind::Normalization, QStringLiteral("x"), {});
        QCOMPARE(buttons(), (Buttons{true, false, false, true, true, false}));

        activity().enter_playing_state();
        QCOMPARE(buttons(), (Buttons{false, false, true, false, false, false}));
    }

    // One job at a time: a preview started and ended during a job does not bring back Analyze and Start.
    void preview_during_job_keeps_job_buttons_off() {
        AppFixture fixture;
        auto& c = testing::controls();
        fixture.dir().write(QStringLiteral("song.wav"), "RIFF");
        c.file_input->setText(QStringLiteral("song.wav"));
        activity().enter_normalising_state();
        activity().enter_playing_state();
        activity()._reset_playback_buttons();
        QCOMPARE(buttons(), (Buttons{true, true, false, false, false, true}));
        activity()._update_gui_after_process(JobStatus::Success, JobKind::Normalization, QStringLiteral("ok"), {});
        QCOMPARE(buttons(), (Buttons{true, true, false, true, true, false}));
    }

    // A preview still playing when the job completes keeps its controls until it ends.
    void completion_leaves_a_playing_preview_alone() {
        AppFixture fixture;
        auto& c = testing::controls();
        fixture.dir().write(QStringLiteral("song.wav"), "RIFF");
        c.file_input->setText(QStringLiteral("song.wav"));
        QProcess preview;
        activity().enter_analysing_state();
        testing::main_window().preview().record(&preview);
        activity().enter_playing_state();
        activity()._update_gui_after_process(JobStatus::Success, JobKind::Analysis, QStringLiteral("ok"), {});
        QCOMPARE(buttons(), (Buttons{false, false, true, false, false, false}));
        QVERIFY(!progress_shown());
        QCOMPARE(testing::main_window().preview().playback_process(), &preview);
        activity()._reset_playback_buttons();
        QCOMPARE(buttons(), (Buttons{true, true, false, true, true, false}));
        QVERIFY(!testing::main_window().preview().playback_process());
    }

    // The text beside the moving bar: the fraction from the tool's Duration and time= lines, and the
    // time left once the time taken so far says something.
    void progress_text_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("elapsed_ms");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("left");  // empty: no estimate yet
        QTest::newRow("nothing yet") << 0.0 << qint64(0) << "0" << "";
        QTest::newRow("too early to tell") << 0.5 << qint64(500) << "50" << "";
        QTest::newRow("a quarter in ten seconds") << 0.25 << qint64(10000) << "25" << "0:30";
        QTest::newRow("hours") << 0.5 << qint64(2 * 3600 * 1000 + 5 * 60 * 1000) << "50" << "2:05:00";
        QTest::newRow("past the end is the end") << 1.2 << qint64(5000) << "100" << "0:00";
    }
    void progress_text() {
        QFETCH(double, fraction);
        QFETCH(qint64, elapsed_ms);
        QFETCH(QString, percent);
        QFETCH(QString, left);
        AppFixture fixture;
        const QString expected =
            left.isEmpty() ? i18n::get_text(QStringLiteral("progress_fraction_message"), {{QStringLiteral("percent"), percent}})
                           : i18n::get_text(QStringLiteral("progress_time_left_message"),
                                            {{QStringLiteral("percent"), percent}, {QStringLiteral("time_left"), left}});
        QCOMPARE(gui::progress_text(fraction, elapsed_ms), expected);
        QVERIFY(!expected.startsWith(QLatin1Char('[')));
    }

    void completion_report_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("line");       // the panel's text after the report
        QTest::addColumn<QStringList>("kinds");  // desktop calls, in order
        QTest::addColumn<QString>("box_title");
        QTest::addColumn<QString>("box_text");
        QTest::addColumn<int>("hz");
        QTest::addColumn<int>("ms");
        const QString err = QStringLiteral("it broke");
        const QStringList box_tone = {QStringLiteral("error"), QStringLiteral("tone")};
        QTest::newRow("success") << "Success" << "Analysis" << "\n>>>> all done <<<<\n" << QStringList{"tone"}
                                 << QString() << QString() << 1000 << 200;
        QTest::newRow("cancel") << "Cancel" << "Normalization" << "\n>>>> all done <<<<\n" << QStringList{"tone"}
                                << QString() << QString() << 500 << 300;
        QTest::newRow("error analysis") << "Error" << "Analysis" << "\n>>>> ERROR: it broke <<<<\n" << box_tone
                                        << "[analysis_ffmpeg_error_title]" << err << 1500 << 500;
        QTest::newRow("not found normalization")
            << "FileNotFound" << "Normalization" << "\n>>>> ERROR: it broke <<<<\n" << box_tone
            << "[normalization_ffmpeg_not_found_error_title]" << err << 1500 << 500;
        QTest::newRow("unknown normalization")
            << "UnknownError" << "Normalization" << "\n>>>> ERROR: it broke <<<<\n" << box_tone
            << "[normalization_unknown_error_title]" << "[normalization_unknown_error_message_title_only]" << 1500
            << 500;
        QTest::newRow("unknown analysis") << "UnknownError" << "Analysis" << "\n>>>> ERROR: it broke <<<<\n"
                                          << box_tone << "[analysis_unknown_error_title]"
                                          << "[analysis_unknown_error_message_title_only]" << 1500 << 500;
        QTest::newRow("other word") << "Weird" << "Analysis" << "" << QStringList{} << QString() << QString() << 0
                                    << 0;
    }
    void completion_report() {
        QFETCH(QString, status);
        QFETCH(QString, type);
        QFETCH(QString, line);
        QFETCH(QStringList, kinds);
        QFETCH(QString, box_title);
        QFETCH(QString, box_text);
        QFETCH(int, hz);
        QFETCH(int, ms);
        testing::AppOptions no_catalogue;
        no_catalogue.copy_languages = false;  // keys show as [key], so the composed keys are visible
        AppFixture fixture(no_catalogue);
        auto& desk = fixture.desktop();
        QString panel_at_box;
        desk.on_call = [&](const testing::DesktopCall& call) {
            if (call.kind == QLatin1String("error")) panel_at_box = panel();
        };
        activity().enter_analysing_state();
        activity()._update_gui_after_process(status_of(status), kind_of(type), QStringLiteral("all done"),
                                             QStringLiteral("it broke"));
        QCOMPARE(panel(), line);
        QCOMPARE(desk.kinds(), kinds);
        if (!box_title.isEmpty()) {
            const auto box = desk.of_kind(QStringLiteral("error")).first();
            QCOMPARE(box.title, box_title);
            QCOMPARE(box.text, box_text);
            QCOMPARE(panel_at_box, line);  // the line stands before the box opens
        }
        if (hz) {
            const auto tone = desk.of_kind(QStringLiteral("tone")).first();
            QCOMPARE(tone.frequency_hz, hz);
            QCOMPARE(tone.duration_ms, ms);
        }
        QVERIFY(!progress_shown());
        // The two follow-up posts: focus first, then pending events, 100 ms later.
        const qint64 reported = desk.calls.isEmpty() ? 0 : desk.calls.last().at_ms;
        QTRY_COMPARE(desk.of_kind(QStringLiteral("events")).size(), 1);
        const QStringList all = desk.kinds();
        QCOMPARE(all.mid(all.size() - 2), (QStringList{"focus", "events"}));
        QVERIFY(desk.of_kind(QStringLiteral("focus")).first().at_ms - reported >= 90);
    }
};

QTEST_MAIN(TestActivity)
#include "test_activity.moc"
