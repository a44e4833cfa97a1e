// Pictures of the loudness graph for docs/: generated audio (a music-like piece with a quiet intro,
// a speech-like recording with a quieter passage) analysed, and normalised in one pass and in two,
// by the real ffmpeg through the main window; each picture is the whole screen, with the graph's
// window in front of the main window. graph_shots OUTPUT_FOLDER [LANGUAGE]
// Run by tools/graph_shots.sh under Xvfb with a window manager (it needs lang/ and the real ffmpeg).

#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "gui/graph/graph_window.h"
#include "gui/main_window.h"
#include "gui/startup.h"
#include "test_audio.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

using namespace loudwise;

namespace {

// Sections of a song: a soft intro, a verse, a chorus, a quiet bridge, a last chorus and a fade;
// a chord that swells on each beat and noise on every half beat as drums; a limiter at the end
// lets a few peaks past the -1 dBTP ceiling.
const QString MUSIC = QStringLiteral(
    "aevalsrc=exprs='(if(lt(t,20),0.04,if(lt(t,50),0.33,if(lt(t,70),0.6,if(lt(t,80),0.2,if(lt(t,100),0.68,"
    "0.68*max(0,106-t)/6))))))*(0.5*sin(2*PI*220*t)+0.3*sin(2*PI*277.18*t)+0.25*sin(2*PI*329.63*t))"
    "*(0.55+0.45*exp(-3*mod(t,1)))':s=48000:d=106[t];"
    "anoisesrc=color=pink:seed=7:sample_rate=48000:duration=106:amplitude=1[n];"
    "[n]volume='gte(t,20)*(1-between(t,70,80))*(if(lt(t,50),0.45,if(lt(t,70),0.8,if(lt(t,100),0.9,"
    "0.9*max(0,106-t)/6))))*exp(-10*mod(t,0.5))':eval=frame[d];"
    "[t][d]amix=inputs=2:normalize=0,alimiter=limit=0.98:level=false,aformat=channel_layouts=stereo[out0]");

// Syllables of band-limited noise with pauses between sentences, and a quieter speaker from 0:40.
const QString SPEECH = QStringLiteral(
    "anoisesrc=color=pink:seed=3:sample_rate=48000:duration=90:amplitude=0.6,"
    "volume='(0.03+0.97*lt(mod(t,0.29),0.17)*gt(mod(t,6.7),0.9))*(0.55+0.45*sin(t*2.3))"
    "*if(between(t,40,65),0.4,1)':eval=frame,highpass=f=150,lowpass=f=3800,aformat=channel_layouts=stereo[out0]");

void wait_for_the_job(gui::MainWindow& w) {
    if (!QTest::qWaitFor([&w] { return !w.job().running(); }, 300000)) qFatal("the job did not end");
    QTest::qWait(300);
}

// The graph's window over most of the screen, the main window behind it; the whole screen saved.
void shoot(gui::MainWindow& w, const QString& path, double pointer_seconds = -1) {
    gui::LoudnessGraphWindow* graph = w.graph_window();
    if (!graph) qFatal("no graph window");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    graph->resize(screen.width() * 92 / 100, screen.height() * 78 / 100);
    graph->move(screen.left() + screen.width() * 4 / 100, screen.top() + screen.height() * 16 / 100);
    graph->raise();
    graph->activateWindow();
    QTest::qWait(400);
    if (pointer_seconds >= 0) {
        // The keyboard's place, as the pointer's would be: the label with the values there.
        gui::LoudnessGraph* g = graph->panel()->graph();
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Home);
        const int steps = int(pointer_seconds / std::max(0.1, g->data().input.curve->seconds() * 0.01));
        for (int i = 0; i < steps; ++i) QTest::keyClick(g, Qt::Key_Right);
        QTest::qWait(200);
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!shot.save(path)) qFatal("cannot write %s", qPrintable(path));
    std::printf("saved %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // What the desktop's theme gives before the window's own light look replaces it.
    std::printf("desktop theme: window %s, text %s\n", qPrintable(QApplication::palette().window().color().name()),
                qPrintable(QApplication::palette().windowText().color().name()));
    gui::apply_application_look();
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath();
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("de_DE");
    QDir().mkpath(out);

    struct Scene {
        const char* name;
        const QString* audio;
        bool normalise;
        bool two_pass;
        double pointer_seconds;
    };
    const Scene scenes[] = {
        {"graph-music-analysis", &MUSIC, false, false, 12},
        {"graph-speech-one-pass", &SPEECH, true, false, -1},
        {"graph-speech-two-pass", &SPEECH, true, true, 52},
    };
    for (const Scene& scene : scenes) {
        testing::AppOptions options;
        options.options_ini = "[Settings]\nlanguage = " + language.toUtf8() + "\ntwo_pass_enabled = " +
                              (scene.two_pass ? "True" : "False") + "\n";
        // The graph's window was open last time: it comes with the job's picture.
        options.state_file = R"({"graph_window_shown": true})";
        options.prepare_desktop = [](testing::FakeDesktop& d) {
            d.screen = QGuiApplication::primaryScreen()->size();
            d.available = QGuiApplication::primaryScreen()->availableGeometry();
        };
        testing::AppFixture fixture(options);
        const QString name = scene.audio == &MUSIC ? QStringLiteral("Lied mit leisem Anfang.wav")
                                                   : QStringLiteral("Sprache.wav");
        const auto audio = testing::render_lavfi(fixture.dir().path(), name, *scene.audio);
        if (!audio) qFatal("%s", qPrintable(audio.error));
        gui::MainWindow& w = testing::main_window();
        QTest::qWait(300);
        testing::controls().file_input->setText(audio.path);
        if (scene.normalise)
            w.start_normalization();
        else
            w.analyze_audio();
        wait_for_the_job(w);
        shoot(w, out + QLatin1Char('/') + QLatin1String(scene.name) + QStringLiteral(".png"), scene.pointer_seconds);
    }
    return 0;
}
