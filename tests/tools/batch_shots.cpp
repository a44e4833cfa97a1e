// Renders the batch window after a finished album batch, and after writing the album's loudness
// tags, in each language to PNG files, so its look
// can be checked without a display: batch_shots OUTPUT_FOLDER (default: the working directory).
// Run with QT_QPA_PLATFORM=offscreen from the build tree; it needs the real ffmpeg on PATH.

#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "gui/batch/batch_window.h"
#include "gui/startup.h"
#include "test_audio.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

using namespace loudwise;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::apply_application_look();
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath();
    QDir().mkpath(out);
    for (const QString& code : i18n::LANGUAGE_CODES_LIST) {
        testing::AppOptions options;
        options.options_ini = "[Settings]\nlanguage = " + code.toUtf8() + "\n";
        testing::AppFixture fixture(options);
        const QString dir = fixture.dir().path();
        struct Track {
            const char* name;
            double lufs;
            int channels;
        };
        QStringList files;
        for (const Track& t : {Track{"01 Opening.wav", -19.0, 2}, Track{"02 Long song.flac", -16.5, 2},
                               Track{"03 Interlude.mp3", -27.0, 1}, Track{"04 Finale.ogg", -18.0, 2}}) {
            const auto audio = testing::make_tone_at_lufs(dir, QLatin1String(t.name), t.lufs, 4.0, t.channels);
            if (!audio) qFatal("%s", qPrintable(audio.error));
            files << audio.path;
        }
        QFile broken(dir + QStringLiteral("/05 Damaged.wav"));
        if (!broken.open(QIODevice::WriteOnly)) qFatal("cannot write");
        broken.write("not audio\n");
        broken.close();
        files << broken.fileName();

        gui::BatchWindow* w = testing::main_window().open_batch_window(files);
        w->controls().album_check->setChecked(true);
        w->controls().verify_check->setChecked(true);
        w->normalize_all();
        if (!QTest::qWaitFor([w] { return !w->run().running(); }, 120000)) qFatal("the batch did not end");
        // The failed row in focus, so the details show its reason; then a normalised one, whose
        // details show its loudness graph with the album's target.
        w->controls().table->setCurrentIndex(w->sorted()->mapFromSource(w->model().index(4, 0)));
        QTest::qWait(100);
        w->grab().save(out + QStringLiteral("/batch_%1.png").arg(code));
        w->controls().table->setCurrentIndex(w->sorted()->mapFromSource(w->model().index(1, 0)));
        QTest::qWait(100);
        w->grab().save(out + QStringLiteral("/batch_graph_%1.png").arg(code));
        // The same album's loudness tags written into the inputs, the first row in focus.
        w->tag_all();
        if (!QTest::qWaitFor([w] { return !w->run().running(); }, 120000)) qFatal("the tagging did not end");
        w->controls().table->setCurrentIndex(w->sorted()->mapFromSource(w->model().index(0, 0)));
        QTest::qWait(100);
        w->grab().save(out + QStringLiteral("/batch_tags_%1.png").arg(code));
    }
    return 0;
}
