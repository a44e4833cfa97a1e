// The loudness graph in the main window: a button beside Open folder after a job that measured a
// curve, which opens the graph's own window; the window's layout stays the seed's until then; the
// choice to show it is remembered; a click on the picture plays that moment through the preview.

#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "core/settings/ui_state.h"
#include "fake_tool_script.h"
#include "gui/graph/graph_window.h"
#include "gui/main_window.h"
#include "test_audio.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace loudwise;
using testing::AppFixture;

namespace {

gui::MainControls& controls() { return testing::controls(); }

// Twenty seconds at -20 LUFS, the last ten at -14.
gui::GraphData some_curve(const QString& file) {
    auto c = std::make_shared<curve::LoudnessCurve>();
    for (int i = 0; i < 200; ++i) {
        const float level = i < 100 ? -20.f : -14.f;
        c->short_term_lufs.push_back(level);
        c->momentary_lufs.push_back(level + 0.5f);
        c->true_peak_dbtp.push_back(level + 8);
    }
    gui::GraphData d;
    d.input = {c, file, -16.5};
    d.target_lufs = -14;
    d.ceiling_dbtp = -1;
    return d;
}

settings::UiState state_on_disk(AppFixture& f) {
    return settings::read_ui_state(f.dir().file(settings::UI_STATE_FILE_NAME));
}

}  // namespace

class TestGraphWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture_;

private slots:
    void cleanup() {
        testing::main_window().stop_audio();
        QVERIFY(QTest::qWaitFor([] { return testing::main_window().findChildren<QProcess*>().isEmpty(); }));
        testing::clear_fake_tool_scripts();
        fixture_.reset();
    }

    // Until a job has measured a curve the window is the seed's: no button, the panel down to the
    // group's edge. Then "Loudness graph" stands beside Open folder, takes a row from the panel,
    // and goes while the next job runs.
    void button_shows_after_a_curve_and_keeps_the_layout_until_then() {
        fixture_ = std::make_unique<AppFixture>();
        auto& c = controls();
        QVERIFY(QTest::qWaitForWindowExposed(&testing::main_window()));
        QVERIFY(!c.show_graph_button->isVisible());
        const int panel_alone = c.process_info_field->height();

        testing::main_window().show_loudness_graph(some_curve(fixture_->dir().file("a.wav")), "a.wav");
        QVERIFY(c.show_graph_button->isVisible());
        QTRY_VERIFY(c.process_info_field->height() < panel_alone);
        QVERIFY(!testing::main_window().graph_window());  // not until asked for

        // Open folder shows too after a normalisation: the two side by side, Open folder outermost.
        c.open_folder_button->show();
        QTRY_VERIFY(c.open_folder_button->geometry().left() > c.show_graph_button->geometry().right());
        QCOMPARE(c.open_folder_button->geometry().top(), c.show_graph_button->geometry().top());

        // A job that measures nothing (here: cancelled) leaves the window as it was at the start.
        gui::Activity& activity = testing::main_window().activity();
        activity.enter_analysing_state();
        QVERIFY(!c.show_graph_button->isVisible() && !c.open_folder_button->isVisible());
        activity._update_gui_after_process(jobs::JobStatus::Cancel, jobs::JobKind::Analysis, "cancelled", {}, {});
        QTRY_COMPARE(c.process_info_field->height(), panel_alone);
        QVERIFY(!c.show_graph_button->isVisible());
    }

    // The button opens the window with the picture and the file's name; whether it is open is
    // remembered across runs, and when it was, the next job's picture opens it by itself.
    void window_opens_and_is_remembered() {
        fixture_ = std::make_unique<AppFixture>();
        gui::MainWindow& w = testing::main_window();
        w.show_loudness_graph(some_curve(fixture_->dir().file("song.wav")), fixture_->dir().file("song.wav"));
        controls().show_graph_button->click();
        gui::LoudnessGraphWindow* window = w.graph_window();
        QVERIFY(window && window->isVisible());
        QVERIFY(window->windowTitle().contains("song.wav"));
        // It opens over the main window, not at a corner of the screen.
        const QPoint off = window->frameGeometry().center() - w.frameGeometry().center();
        QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        QCOMPARE(window->panel()->graph()->data().input.curve->size(), std::size_t(200));
        QVERIFY(state_on_disk(*fixture_).graph_window_shown);

        // A new picture goes into the open window.
        w.show_loudness_graph(some_curve(fixture_->dir().file("other.wav")), fixture_->dir().file("other.wav"));
        QVERIFY(window->windowTitle().contains("other.wav"));

        window->close();
        QVERIFY(!state_on_disk(*fixture_).graph_window_shown);

        // Next run, after it was left open: the first picture brings the window back.
        fixture_.reset();
        testing::AppOptions options;
        options.state_file = R"({"graph_window_shown": true})";
        fixture_ = std::make_unique<AppFixture>(options);
        QVERIFY(!testing::main_window().graph_window());
        testing::main_window().show_loudness_graph(some_curve(fixture_->dir().file("b.wav")), "b.wav");
        QVERIFY(testing::main_window().graph_window() && testing::main_window().graph_window()->isVisible());
    }

    // A click on the picture plays the file from that moment: ffplay gets -ss before the file. While
    // the window's own job runs, a click plays nothing (Play waits then too).
    void click_plays_from_that_moment() {
        fixture_ = std::make_unique<AppFixture>();
        fixture_->use_fake_tools();
        testing::set_fake_tool_script(QStringLiteral("sleep 20000"), QStringLiteral("ffplay"));
        gui::MainWindow& w = testing::main_window();
        const QString file = fixture_->dir().file(QStringLiteral("song.wav"));
        w.show_loudness_graph(some_curve(file), file);
        w.open_graph_window();
        gui::LoudnessGraph* graph = w.graph_window()->panel()->graph();
        QVERIFY(QTest::qWaitForWindowExposed(w.graph_window()));

        const QPointF at(graph->x_of(12.3), graph->plot_rect().center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, graph->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(graph, &press);
        QProcess* child = w.preview().playback_process();
        QVERIFY(child);
        QCOMPARE(child->arguments(), (QStringList{"-nodisp", "-autoexit", "-ss", "12.3", file}));
        QVERIFY(!controls().play_button->isEnabled() && controls().stop_button->isEnabled());
        w.stop_audio();
        QTRY_VERIFY(!w.preview().playback_process());

        w.activity().enter_analysing_state();
        QApplication::sendEvent(graph, &press);
        QVERIFY(!w.preview().playback_process());
    }

    // With the real ffmpeg: an analysis gives the input's picture with the chosen target; a
    // normalisation the input's and the written file's, measured for it.
    void real_jobs_give_their_pictures() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        fixture_ = std::make_unique<AppFixture>();
        const auto tone = testing::make_tone_at_lufs(fixture_->dir().path(), QStringLiteral("tone.wav"), -20.0, 6.0);
        QVERIFY2(tone, qPrintable(tone.error));
        gui::MainWindow& w = testing::main_window();
        controls().file_input->setText(tone.path);
        w.analyze_audio();
        QTRY_VERIFY_WITH_TIMEOUT(!w.job().running(), 60000);
        QVERIFY(controls().show_graph_button->isVisible());
        controls().show_graph_button->click();
        const gui::GraphData& analysed = w.graph_window()->panel()->graph()->data();
        QVERIFY(!analysed.output);
        QVERIFY2(std::abs(double(analysed.input.curve->size()) - 60) <= 1, "a value every 100 ms");
        QVERIFY(analysed.input.integrated_lufs && std::abs(*analysed.input.integrated_lufs + 20) < 0.1);
        QCOMPARE(analysed.target_lufs.value_or(0), -14.0);
        QCOMPARE(analysed.ceiling_dbtp, -1.0);

        w.start_normalization();
        QTRY_VERIFY_WITH_TIMEOUT(!w.job().running(), 60000);
        const gui::GraphData& normalised = w.graph_window()->panel()->graph()->data();
        QVERIFY(normalised.output && normalised.output->curve);
        QCOMPARE(normalised.output->file, QFileInfo(w.job().last_output_file).absoluteFilePath());
        QVERIFY(normalised.output->integrated_lufs && std::abs(*normalised.output->integrated_lufs + 14) < 0.5);
        QCOMPARE(normalised.input.file, tone.path);
    }

    // A change of language reaches the open window.
    void language_change_relabels_the_window() {
        fixture_ = std::make_unique<AppFixture>();
        gui::MainWindow& w = testing::main_window();
        w.show_loudness_graph(some_curve("/x/song.wav"), "/x/song.wav");
        w.open_graph_window();
        w.update_language_selection(QStringLiteral("de_DE"));
        QCOMPARE(controls().show_graph_button->text(), QStringLiteral("Lautheits&verlauf"));
        QVERIFY(w.graph_window()->windowTitle().startsWith("Lautheit im Zeitverlauf"));
        QCOMPARE(w.graph_window()->panel()->graph()->accessibleName(), QStringLiteral("Lautheit im Zeitverlauf"));
        QCOMPARE(w.graph_window()->panel()->copy_button()->text(), QStringLiteral("&Kopieren"));
    }
};

QTEST_MAIN(TestGraphWindow)
#include "test_graph_window.moc"
