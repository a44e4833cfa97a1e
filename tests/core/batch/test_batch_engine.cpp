// The batch's engine without a window: the list and its duplicate rule, the folder scan, the CSV
// read back, and the album's loudness against ffmpeg's own meter on the files played one after another.

#include "core/batch/album.h"
#include "core/batch/batch_csv.h"
#include "core/batch/batch_list.h"
#include "core/batch/batch_table_model.h"
#include "core/jobs/workers.h"
#include "core/loudness/block_loudness.h"
#include "csv_reader.h"
#include "test_audio.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace loudwise;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Runs the block measurement on `path` to its end on this thread.
jobs::JobReport measure_blocks(const QString& path) {
    struct Quiet final : jobs::JobListener {
        void job_lines(const QStringList&) override {}
        void job_finished(const jobs::JobReport&) override {}
    } listener;
    jobs::JobRequest request;
    request.kind = jobs::JobKind::BlockMeasurement;
    request.input = path;
    request.ffmpeg = testing::real_ffmpeg_path();
    loudness::ChildSlot slot;
    return jobs::run_job(request, listener, slot);
}

// `first` then `second`, one programme, written as WAV by ffmpeg's concat filter.
QString concatenate(const QString& dir, const QString& first, const QString& second) {
    const QString out = dir + QStringLiteral("/both.wav");
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(testing::real_ffmpeg_path(),
            {QStringLiteral("-y"), QStringLiteral("-i"), first, QStringLiteral("-i"), second,
             QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), out});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? out : QString();
}

}  // namespace

class TestBatchEngine : public QObject {
    Q_OBJECT
private slots:
    void duplicates_are_added_once() {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.wav"));
        const QString b = dir.filePath(QStringLiteral("sub/b.flac"));
        touch(a);
        touch(b);
#ifdef Q_OS_WIN
        // A link made here would be a shortcut (.lnk), a file of its own: the same name in other letters.
        const QString a_again = dir.filePath(QStringLiteral("A.WAV"));
#else
        const QString a_again = dir.filePath(QStringLiteral("link.wav"));
        QFile::link(a, a_again);
#endif
        batch::BatchList list;
        // The same file by another spelling, through a link (Windows: in capitals), and twice in one call.
        const auto first = list.add({a, b, dir.filePath(QStringLiteral("sub/../a.wav")), a});
        QCOMPARE(first.added, 2);
        QCOMPARE(first.duplicates, 2);
        const auto second = list.add({a_again, dir.filePath(QStringLiteral("new.wav"))});
        QCOMPARE(second.added, 1);  // a file that does not exist yet counts by its path
        QCOMPARE(second.duplicates, 1);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).input, a);
        // Removed files can come back; the others stay in their order.
        list.remove_ids({list.at(0).id});
        QCOMPARE(list.add({a}).added, 1);
        QCOMPARE(list.at(0).input, b);
        QCOMPARE(list.at(2).input, a);
        list.clear();
        QCOMPARE(list.add({a, b}).added, 2);
    }

    void folder_scan() {
        QTemporaryDir dir;
        for (const char* name : {"one.wav", "Two.MP3", "three.flac", "four.m4a", "five.ogg", "six.aac", "notes.txt",
                                 "cover.jpg", "one-Normalized.wav", "one-Normalized.temp.wav", "deep/seven.wav",
                                 "deep/deeper/eight.flac"})
            touch(dir.filePath(QLatin1String(name)));
        const auto names = [&](const QStringList& paths) {
            QStringList out;
            for (const QString& p : paths) out << QDir(dir.path()).relativeFilePath(p);
            return out;
        };
        QCOMPARE(names(batch::scan_folder(dir.path(), false)),
                 (QStringList{"Two.MP3", "five.ogg", "four.m4a", "one.wav", "six.aac", "three.flac"}));
        QCOMPARE(names(batch::scan_folder(dir.path(), true)),
                 (QStringList{"Two.MP3", "deep/deeper/eight.flac", "deep/seven.wav", "five.ogg", "four.m4a", "one.wav",
                              "six.aac", "three.flac"}));
        QCOMPARE(batch::scan_folder(dir.path(), true, 3).size(), 3);  // bounded
    }

    void csv_reads_back() {
        // A comma-decimal locale must not reach the numbers.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTemporaryDir dir;
        const QString odd = dir.filePath(QStringLiteral("<b>a</b>, \"quoted\"\nname.wav"));
        batch::BatchTableModel model;
        model.add({odd, dir.filePath(QStringLiteral("plain.wav"))});
        // A name that looks like markup shows as it is in its tooltip.
        QVERIFY(model.index(0, batch::COLUMN_FILE).data(Qt::ToolTipRole).toString().contains(odd.toHtmlEscaped()));
        batch::BatchRow& row = model.row(0);
        row.duration_s = 62.5;
        row.status = batch::RowStatus::Done;
        row.input_values = loudness::AnalysisResult{QStringLiteral("-20.31"), QStringLiteral("-3.20"), QStringLiteral("4.10")};
        row.gain_db = 6.3149;
        row.output_i = QStringLiteral("-14.02");
        row.output_file = dir.filePath(QStringLiteral("out.wav"));
        model.row(1).status = batch::RowStatus::Failed;
        model.row(1).message = QStringLiteral("The analysis failed; ffmpeg said \"no\"");

        const auto records = testing::parse_csv(batch::csv_document(model.export_records()));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].size(), int(batch::COLUMN_COUNT));
        QCOMPARE(records[0][batch::COLUMN_FILE], QStringLiteral("[batch_column_file]"));  // no catalogue here
        QCOMPARE(records[1][batch::COLUMN_FILE], odd);
        QCOMPARE(records[1][batch::COLUMN_DURATION], QStringLiteral("62.50"));
        QCOMPARE(records[1][batch::COLUMN_INPUT_I], QStringLiteral("-20.31"));
        QCOMPARE(records[1][batch::COLUMN_INPUT_LRA], QStringLiteral("4.10"));
        QCOMPARE(records[1][batch::COLUMN_GAIN], QStringLiteral("+6.31"));
        QCOMPARE(records[1][batch::COLUMN_OUTPUT_I], QStringLiteral("-14.02"));
        QCOMPARE(records[1][batch::COLUMN_OUTPUT_FILE], row.output_file);
        QCOMPARE(records[2][batch::COLUMN_DURATION], QString());
        QCOMPARE(records[2][batch::COLUMN_MESSAGE], model.row(1).message);
    }

    // Blocks at two levels 20 LU apart: gated one by one each file reads its own level, but as one
    // programme the quiet file's blocks fall under the relative gate and the album reads the loud one.
    void album_is_gated_as_one_programme() {
        const std::vector<float> loud(100, -20.0f), quiet(100, -40.0f), silent(50, -120.0f);
        const auto g = batch::album_gain({&loud, &quiet, &silent}, {-21.0, -41.0}, -14.0, -1.0);
        QVERIFY(g);
        QVERIFY(qAbs(g->loudness_lufs - -20.0) < 1e-6);
        QVERIFY(qAbs(g->gain_db - 6.0) < 1e-6);
        QVERIFY(!g->peak_limited);
        // Equal power, 10 LU apart: the quiet blocks sit just above the gate and count.
        const std::vector<float> mid(100, -29.0f);
        const auto both = loudness::gated_loudness({&loud, &mid});
        QVERIFY(both);
        QVERIFY(qAbs(*both - (-0.691 + 10 * std::log10((std::pow(10, (-20 + 0.691) / 10) +
                                                         std::pow(10, (-29 + 0.691) / 10)) / 2))) < 1e-4);
        // The loudest true peak holds the gain back for every file alike.
        const auto limited = batch::album_gain({&loud}, {-3.0}, -14.0, -1.0);
        QVERIFY(limited && limited->peak_limited);
        QVERIFY(qAbs(limited->gain_db - 2.0) < 1e-6);
        QVERIFY(!batch::album_gain({&silent}, {}, -14.0, -1.0));
    }

    void album_matches_the_meter_on_the_files_played_in_a_row_data() {
        QTest::addColumn<double>("quiet_dbfs");
        QTest::newRow("10 dB apart: both count") << -30.0;
        QTest::newRow("20 dB apart: the quiet file is gated out") << -40.0;
    }
    void album_matches_the_meter_on_the_files_played_in_a_row() {
        QFETCH(double, quiet_dbfs);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        QTemporaryDir dir;
        // Long enough that the tool's lines outgrow the output a run keeps (its head and tail).
        const auto loud = testing::make_sine(dir.path(), QStringLiteral("loud.wav"), 240.0, 1000, -20);
        const auto quiet = testing::make_sine(dir.path(), QStringLiteral("quiet.flac"), 8.0, 1000, quiet_dbfs, 2, 44100);
        QVERIFY2(loud, qPrintable(loud.error));
        QVERIFY2(quiet, qPrintable(quiet.error));
        const auto a = measure_blocks(loud.path);
        const auto b = measure_blocks(quiet.path);
        QCOMPARE(a.status, jobs::JobStatus::Success);
        QCOMPARE(b.status, jobs::JobStatus::Success);
        QVERIFY(a.analysis && b.analysis);
        // 240 s hold 2397 full blocks (a new one every 100 ms once 400 ms are in).
        QVERIFY2(a.block_loudness.size() >= 2396 && a.block_loudness.size() <= 2398,
                 qPrintable(QString::number(a.block_loudness.size())));
        QVERIFY(qAbs(a.analysis->input_i.toDouble() - -20.0) < 0.1);
        QVERIFY(!a.tool_output.contains(QLatin1String("TARGET:")));  // the block lines are numbers now

        const QString both = concatenate(dir.path(), loud.path, quiet.path);
        QVERIFY(!both.isEmpty());
        const auto reference = testing::measure_loudness(both);
        QVERIFY2(reference, qPrintable(reference.error));
        const auto album = batch::album_gain({&a.block_loudness, &b.block_loudness},
                                             {a.analysis->input_tp.toDouble(), b.analysis->input_tp.toDouble()},
                                             -14.0, -1.0);
        QVERIFY(album);
        qInfo("album %.3f LUFS, the meter on both in a row %.3f LUFS", album->loudness_lufs, reference.integrated_lufs);
        QVERIFY2(qAbs(album->loudness_lufs - reference.integrated_lufs) <= 0.1,
                 qPrintable(QStringLiteral("album %1, meter on both %2").arg(album->loudness_lufs).arg(reference.integrated_lufs)));
    }
};

QTEST_GUILESS_MAIN(TestBatchEngine)
#include "test_batch_engine.moc"
