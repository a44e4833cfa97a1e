// The loudness graph offscreen: what pointing reads, what a click plays, the picture it saves and
// copies (and that silence stays a gap in it), its colours' contrast, and what a screen reader hears.

#include "core/curve/loudness_curve.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "fake_desktop.h"
#include "gui/graph/graph_panel.h"
#include "gui/startup.h"
#include "work_dir.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace loudwise;

namespace {

constexpr float SILENCE = -std::numeric_limits<float>::infinity();

// `values` at 100 ms (600: one minute): silent for the first sixth, -22 LUFS short-term to the
// half, -12 after; the momentary 1 LU above; a true peak of -6 dBTP but for one over at three
// quarters.
std::shared_ptr<curve::LoudnessCurve> programme(int values, float gain = 0) {
    auto c = std::make_shared<curve::LoudnessCurve>();
    for (int i = 0; i < values; ++i) {  // value i belongs to (i + 1) / 10 s
        const bool silent = i < values / 6;
        const float s = silent ? SILENCE : (i < values / 2 ? -22.f : -12.f) + gain;
        c->short_term_lufs.push_back(s);
        c->momentary_lufs.push_back(s + 1);
        c->true_peak_dbtp.push_back(silent ? SILENCE : (i == values * 3 / 4 - 1 ? -0.5f : -6.f) + gain);
    }
    return c;
}

std::shared_ptr<curve::LoudnessCurve> minute(float gain = 0) { return programme(600, gain); }

gui::GraphData analysis_data() {
    gui::GraphData d;
    d.input = {minute(), QStringLiteral("/music/song.wav"), -14.2};
    d.target_lufs = -14;
    d.ceiling_dbtp = -1;
    return d;
}

gui::GraphData normalised_data() {
    gui::GraphData d = analysis_data();
    d.output = gui::GraphCurve{minute(-6), QStringLiteral("/music/song-Normalized.wav"), -20.2};
    d.target_lufs = -20;
    return d;
}

void move_to(QWidget* w, QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void click_at(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QColor blend(QColor under, QColor over, int alpha) {
    const double a = alpha / 255.0;
    return QColor::fromRgbF(float(under.redF() * (1 - a) + over.redF() * a),
                            float(under.greenF() * (1 - a) + over.greenF() * a),
                            float(under.blueF() * (1 - a) + over.blueF() * a));
}

}  // namespace

class TestLoudnessGraph : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::ScopedWorkingDir> dir_;
    std::unique_ptr<testing::FakeDesktop> desktop_;
    std::unique_ptr<gui::LoudnessGraphPanel> panel_;

    gui::LoudnessGraph* graph() { return panel_->graph(); }

private slots:
    void init() {
        testing::reset_core_state();
        dir_ = std::make_unique<testing::ScopedWorkingDir>();
        testing::copy_languages(dir_->path());
        QVERIFY(i18n::load_language(QStringLiteral("en_US")));
        desktop_ = std::make_unique<testing::FakeDesktop>();
        gui::apply_application_look();
        panel_ = std::make_unique<gui::LoudnessGraphPanel>();
        panel_->resize(800, 360);
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    }
    void cleanup() {
        panel_.reset();
        desktop_.reset();
        dir_.reset();
        testing::reset_core_state();
    }

    // Pointing at a moment shows the time and the values of that moment; silence reads as below
    // the gate; after a normalisation both curves are read and the click goes to the nearer one.
    void hover_reads_the_values_there() {
        panel_->set_data(analysis_data());
        QRectF plot = graph()->plot_rect();
        move_to(graph(), {graph()->x_of(20.0), plot.center().y()});
        QCOMPARE(*graph()->cursor_seconds(), 20.0);
        QCOMPARE(graph()->hover_text(), QStringLiteral("0:20.0\n"
                                                       "Short-term -22.0 LUFS, momentary -21.0 LUFS, true peak -6.0 dBTP\n"
                                                       "Click or Enter: play song.wav from 0:20.0"));
        move_to(graph(), {graph()->x_of(5.0), plot.center().y()});
        QVERIFY2(graph()->hover_text().contains(
                     "Short-term below the gate, momentary below the gate, true peak -inf dBTP"),
                 qPrintable(graph()->hover_text()));
        move_to(graph(), {graph()->x_of(45.0), plot.center().y()});
        QVERIFY(graph()->hover_text().contains("true peak -0.5 dBTP"));
        // Outside the plot the label goes.
        move_to(graph(), {2, 2});
        QVERIFY(graph()->hover_text().isEmpty());

        panel_->set_data(normalised_data());
        // More legend entries may take another row, and the plot moves down.
        plot = graph()->plot_rect();
        move_to(graph(), {graph()->x_of(40.0), plot.top() + 1});  // near the louder line: the input
        QCOMPARE(graph()->hover_text(), QStringLiteral("0:40.0\n"
                                                       "Input: Short-term -12.0 LUFS, momentary -11.0 LUFS, true peak -6.0 dBTP\n"
                                                       "Output: Short-term -18.0 LUFS, momentary -17.0 LUFS, true peak -12.0 dBTP\n"
                                                       "Click or Enter: play song.wav from 0:40.0"));
        move_to(graph(), {graph()->x_of(40.0), plot.bottom() - 1});
        QVERIFY(graph()->hover_text().endsWith("play song-Normalized.wav from 0:40.0"));
    }

    // A click asks for the file under the pointer from the moment there; the keyboard does the same
    // from its own place.
    void click_and_enter_play_from_that_moment() {
        panel_->set_data(normalised_data());
        QSignalSpy played(graph(), &gui::LoudnessGraph::play_requested);
        const QRectF plot = graph()->plot_rect();
        click_at(graph(), {graph()->x_of(33.3), plot.bottom() - 1});
        QCOMPARE(played.size(), 1);
        QCOMPARE(played[0][0].toString(), QStringLiteral("/music/song-Normalized.wav"));
        QCOMPARE(played[0][1].toDouble(), 33.3);
        click_at(graph(), {graph()->x_of(33.3), plot.top() + 1});
        QCOMPARE(played[1][0].toString(), QStringLiteral("/music/song.wav"));


        // Home, then three steps of 1% (0.6 s each), Down to the other curve, Enter.
        graph()->setFocus();
        for (const int key : {int(Qt::Key_Home), int(Qt::Key_Right), int(Qt::Key_Right), int(Qt::Key_Right)})
            QTest::keyClick(graph(), Qt::Key(key));
        QCOMPARE(*graph()->cursor_seconds(), 1.8);
        QTest::keyClick(graph(), Qt::Key_Down);
        QTest::keyClick(graph(), Qt::Key_Return);
        QCOMPARE(played.size(), 3);
        QCOMPARE(played[2][0].toString(), QStringLiteral("/music/song-Normalized.wav"));
        QCOMPARE(played[2][1].toDouble(), 1.8);
    }

    // Save picture writes a PNG of the graph at twice its size, with the curve where it belongs and
    // nothing where the file is silent (a gap, not a line down to the floor); a folder that is not
    // there gives an error box and no file.
    void picture_saved_shows_the_curve_and_its_gap_data() {
        QTest::addColumn<int>("values");
        QTest::newRow("one minute: a line through the values") << 600;
        QTest::newRow("two hours: a bar per column of pixels") << 72000;
    }
    void picture_saved_shows_the_curve_and_its_gap() {
        QFETCH(int, values);
        gui::GraphData data = analysis_data();
        data.input.curve = programme(values);
        // The integrated level's dashed line has the short-term line's colour and crosses every
        // column, the silent one too: left out, a column shows the curve alone.
        data.input.integrated_lufs.reset();
        panel_->set_data(data);
        const double seconds = values * curve::CURVE_STEP_SECONDS;
        const QString path = dir_->file(QStringLiteral("graph.png"));
        desktop_->saved_files << path;
        panel_->save_button()->click();
        QCOMPARE(desktop_->of_kind("save_file").size(), 1);
        QCOMPARE(desktop_->of_kind("save_file")[0].default_suffix, QStringLiteral("png"));
        QImage picture(path);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), graph()->size() * 2);

        const QColor line = gui::graph_colours().input_short_term;
        const QRectF plot = graph()->plot_rect();
        // Looks down one column of the picture for the short-term line's colour.
        auto line_rows = [&](double seconds) {
            QList<int> rows;
            const int x = int(std::lround(graph()->x_of(seconds) * 2));
            for (int y = int(plot.top() * 2); y < int(plot.bottom() * 2); ++y)
                if (picture.pixelColor(x, y) == line) rows << y;
            return rows;
        };
        const QList<int> loud = line_rows(seconds * 0.75), quiet = line_rows(seconds / 3),
                         silent = line_rows(seconds / 12);
        QVERIFY(!loud.isEmpty() && !quiet.isEmpty());
        QVERIFY(silent.isEmpty());
        // -12 above -22, 10 LU apart on the scale.
        QVERIFY(loud.first() < quiet.first());
        // No line goes below the quietest value: where the silence ends, the curve begins, with no
        // stroke from the floor of the scale up to it. The lowest row of the quiet line is the floor.
        const int floor = quiet.last() + 3;
        for (int x = int(plot.left() * 2) + 2; x < int(plot.right() * 2) - 2; ++x)
            for (int y = floor; y < int(plot.bottom() * 2) - 2; ++y) {
                const QColor at = picture.pixelColor(x, y);
                QVERIFY2(at != line && at != gui::graph_colours().input_momentary,
                         qPrintable(QStringLiteral("a line at %1,%2").arg(x).arg(y)));
            }

        desktop_->saved_files << dir_->file(QStringLiteral("missing/graph.png"));
        panel_->save_picture();
        QCOMPARE(desktop_->of_kind("error").size(), 1);
        QCOMPARE(desktop_->of_kind("error")[0].title, i18n::get_text(QStringLiteral("loudness_graph_save_error_title")));
        QVERIFY(!QFileInfo::exists(dir_->file(QStringLiteral("missing/graph.png"))));
    }

    void copy_puts_the_picture_on_the_clipboard() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        panel_->set_data(analysis_data());
        panel_->copy_button()->click();
        const QImage copied = clipboard->image();
        QCOMPARE(copied.size(), graph()->size() * 2);
        QCOMPARE(copied.convertToFormat(QImage::Format_ARGB32), panel_->picture().convertToFormat(QImage::Format_ARGB32));
    }

    // Nothing to show: nothing to save or copy, and the description says so.
    void empty_graph() {
        panel_->set_data({});
        QVERIFY(!panel_->save_button()->isEnabled());
        QVERIFY(!panel_->copy_button()->isEnabled());
        QCOMPARE(graph()->accessibleDescription(), i18n::get_text(QStringLiteral("loudness_graph_no_curve")));
        panel_->set_data(analysis_data());
        QVERIFY(panel_->save_button()->isEnabled());
    }

    // A chart named by the catalogue, described in words: the loudest 3 s and when, the quietest
    // passage above the gate, the overs; in the language in force.
    void accessible_name_and_description() {
        panel_->set_data(analysis_data());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(graph());
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Chart);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Loudness over time"));
        QCOMPARE(a->text(QAccessible::Description),
                 QStringLiteral("Loudest 3 s: -12.0 LUFS, from 0:27.1 to 0:30.1. Quietest passage above the gate: "
                                "-22.0 LUFS, from 0:07.1 to 0:10.1. Places where the true peak passes the ceiling of "
                                "-1.0 dBTP: 1."));

        panel_->set_data(normalised_data());
        const QString both = a->text(QAccessible::Description);
        QVERIFY2(both.startsWith("Input: Loudest 3 s: -12.0 LUFS") && both.contains(" Output: Loudest 3 s: -18.0 LUFS"),
                 qPrintable(both));

        QVERIFY(i18n::load_language(QStringLiteral("de_DE")));
        panel_->relabel();
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Lautheit im Zeitverlauf"));
        QVERIFY(a->text(QAccessible::Description).startsWith("Eingabe: Lauteste 3 s: -12.0 LUFS"));
        QCOMPARE(panel_->save_button()->text(), QStringLiteral("Bild &speichern…"));
    }

    // Every line and mark stands out at least 3:1 from the plot's white (the window's light palette)
    // and from the tints of the range bands under it, one band or both.
    void colours_keep_their_contrast() {
        const gui::GraphColours& c = gui::graph_colours();
        QCOMPARE(c.background, gui::light_palette().color(QPalette::Active, QPalette::Base));
        const QColor in_band = blend(c.background, c.input_short_term, c.band_alpha);
        const QColor out_band = blend(c.background, c.output_short_term, c.band_alpha);
        const QColor both_bands = blend(in_band, c.output_short_term, c.band_alpha);
        const QList<std::pair<const char*, QColor>> lines = {
            {"input short-term", c.input_short_term},   {"input momentary", c.input_momentary},
            {"output short-term", c.output_short_term}, {"output momentary", c.output_momentary},
            {"target", c.target},                        {"overs", c.overs},
            {"text", c.text},
        };
        for (const auto& [name, colour] : lines)
            for (const QColor& under : {c.background, in_band, out_band, both_bands}) {
                const double ratio = gui::contrast_ratio(colour, under);
                QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3").arg(name, under.name()).arg(ratio)));
            }
        // The formula itself, at its ends and at a known pair.
        QCOMPARE(gui::contrast_ratio(Qt::black, Qt::white), 21.0);
        QCOMPARE(gui::contrast_ratio(Qt::white, Qt::white), 1.0);
        QVERIFY(std::abs(gui::contrast_ratio(QColor(0x76, 0x76, 0x76), Qt::white) - 4.54) < 0.01);
    }
};

QTEST_MAIN(TestLoudnessGraph)
#include "test_loudness_graph.moc"
