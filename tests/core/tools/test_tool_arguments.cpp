// The four command lines, as lists and as the real ffmpeg/ffplay take them.

#include "work_dir.h"
#include "core/loudness/meter.h"
#include "core/meter/pcm_measurement.h"
#include "core/tools/tools.h"
#include "test_audio.h"

#include <QProcess>
#include <QLocale>
#include <QtTest>

using namespace loudwise::tools;
using loudwise::testing::ScopedWorkingDir;

namespace {

struct Outcome {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

Outcome run(const QString& program, const QStringList& arguments, int timeout_ms = 60000) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForStarted() || !process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

}  // namespace

class TestToolArguments : public QObject {
    Q_OBJECT
private slots:
    void lists() {
#ifdef Q_OS_WIN
        const QString in = QStringLiteral("C:\\Music\\my song.wav");
        const QString out = QStringLiteral("C:\\Music\\out.temp.mp3");
#else
        const QString in = QStringLiteral("/music/my song.wav");
        const QString out = QStringLiteral("/music/out.temp.mp3");
#endif
        QCOMPARE(analysis_arguments(in),
                 (QStringList{"-nostdin", "-i", in, "-map", "0:a:0", "-f", "f32le", "pipe:1"}));
        QCOMPARE(output_measurement_arguments(in),
                 (QStringList{"-nostdin", "-i", in, "-af", "aformat=sample_rates=48000:channel_layouts=stereo", "-map",
                              "0:a:0", "-f", "f32le", "pipe:1"}));
        QCOMPARE(normalization_arguments(in, "-14", "-1", {"-b:a", "192k"}, "libmp3lame", out),
                 (QStringList{"-i", in, "-map", "0:a:0", "-af", "aformat=sample_rates=48000:channel_layouts=stereo,loudnorm=I=-14:TP=-1", "-ar", "48000", "-ac", "2", "-b:a", "192k",
                              "-c:a", "libmp3lame", out}));
        QCOMPARE(normalization_arguments(in, "-23", "-2", {}, "pcm_s16le", "o.wav"),
                 (QStringList{"-i", in, "-map", "0:a:0", "-af", "aformat=sample_rates=48000:channel_layouts=stereo,loudnorm=I=-23:TP=-2", "-ar", "48000", "-ac", "2",
                              "-c:a", "pcm_s16le", "o.wav"}));
        // A linear gain with the cover copied as it is.
        QCOMPARE(normalization_arguments(in, NormalizationCommand{linear_gain_filter(9.237), "0:1", {}, "flac", "o.flac"}),
                 (QStringList{"-i", in, "-map", "0:a:0", "-map", "0:1", "-c:v", "copy", "-disposition:v:0",
                              "attached_pic", "-af", "aformat=sample_rates=48000:channel_layouts=stereo,volume=9.24dB", "-ar", "48000", "-ac", "2", "-c:a", "flac",
                              "o.flac"}));
        QCOMPARE(probe_arguments(), QStringList{"-version"});
        QCOMPARE(preview_arguments(in), (QStringList{"-nodisp", "-autoexit", in}));
        // From a moment of the file (the loudness graph's click), with a point under any locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(preview_arguments(in, 83.36), (QStringList{"-nodisp", "-autoexit", "-ss", "83.4", in}));
        QLocale::setDefault(previous);
        QCOMPARE(preview_arguments(in, 0.0), (QStringList{"-nodisp", "-autoexit", in}));
    }

    // Every path, input or output, reaches the tool in a form it cannot take for an option.
    void path_forms_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ordinary") << "song.wav" << "song.wav";
        QTest::newRow("leading dash") << "-song.wav" << "./-song.wav";
        QTest::newRow("just a dash") << "-" << "./-";
        QTest::newRow("double dash") << "--help" << "./--help";
        QTest::newRow("dash inside a folder") << "dir/-song.wav" << "dir/-song.wav";
        QTest::newRow("absolute posix") << "/tmp/-song.wav" << "/tmp/-song.wav";
#ifdef Q_OS_WIN
        QTest::newRow("absolute windows") << "C:\\-song.wav" << "C:\\-song.wav";
#else
        QTest::newRow("absolute windows") << "C:\\-song.wav" << "file:C:\\-song.wav";
#endif
        QTest::newRow("blank before the dash") << " -song.wav" << " -song.wav";
        QTest::newRow("blanks and umlauts") << "-Grüße aus Köln.flac" << "./-Grüße aus Köln.flac";
        QTest::newRow("an address as a name") << "file:///tmp/a.wav" << "file:file:///tmp/a.wav";
        QTest::newRow("a protocol-like name") << "concat:a|b.wav" << "file:concat:a|b.wav";
        QTest::newRow("colon after a folder") << "dir/a:b.wav" << "dir/a:b.wav";
#ifdef Q_OS_WIN
        QTest::newRow("drive letter") << "C:song.wav" << "C:song.wav";
#else
        QTest::newRow("one letter and a colon") << "C:song.wav" << "file:C:song.wav";
#endif
    }
    void path_forms() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path_argument(path), expected);
        QCOMPARE(analysis_arguments(path).at(2), expected);
        const QStringList norm = normalization_arguments(path, "-16", "-1.5", {}, "flac", path);
        QCOMPARE(norm.at(1), expected);
        QCOMPARE(norm.last(), expected);
        QCOMPARE(preview_arguments(path).last(), expected);
        QCOMPARE(preview_arguments(path, 12.0).last(), expected);
    }

    // The analysis line, with a relative input whose name starts with "-", sends the audio and its
    // description that the meter reads.
    void analysis_with_real_ffmpeg() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        ScopedWorkingDir dir;
        const auto tone = loudwise::testing::make_tone_at_lufs(dir.path(), "-tone ü.wav", -23.0);
        QVERIFY2(tone, qPrintable(tone.error));
        const Outcome o = run(loudwise::testing::real_ffmpeg_path(), analysis_arguments("-tone ü.wav"));
        QVERIFY2(o.exit_code == 0, o.err.right(2000).constData());
        loudwise::meter::PcmMeasurement pcm;
        // The tool's lines end as the platform ends them (CR LF on Windows).
        for (const QString& line : QString::fromUtf8(o.err).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
            pcm.take_line(line);
        pcm.take_bytes(o.out);
        const auto reading = pcm.finish();
        QVERIFY2(reading && reading->integrated, o.err.right(2000).constData());
        QCOMPARE(pcm.format()->layout_text, QStringLiteral("stereo"));
        QVERIFY(qAbs(reading->integrated->lufs - -23.0) <= 0.1);
        QVERIFY(qAbs(reading->true_peak_dbtp - -23.0) <= 0.2);
        QVERIFY(qAbs(reading->range_lu) <= 0.1);

        const Outcome missing = run(loudwise::testing::real_ffmpeg_path(), analysis_arguments("-absent.wav"));
        QVERIFY(missing.exit_code != 0);
    }

    void normalization_with_real_ffmpeg_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("wav") << "wav" << "pcm_s16le" << QStringList{};
        QTest::newRow("mp3") << "mp3" << "libmp3lame" << QStringList{"-b:a", "192k"};
        QTest::newRow("flac") << "flac" << "flac" << QStringList{};
        QTest::newRow("aac") << "m4a" << "aac" << QStringList{"-b:a", "192k"};
        QTest::newRow("ogg") << "ogg" << "libvorbis" << QStringList{"-q:a", "5"};
    }
    void normalization_with_real_ffmpeg() {
        QFETCH(QString, extension);
        QFETCH(QString, codec);
        QFETCH(QStringList, extra);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        ScopedWorkingDir dir;
        const auto tone = loudwise::testing::make_tone_at_lufs(dir.path(), "-quiet.wav", -33.0, 6.0, 1);
        QVERIFY2(tone, qPrintable(tone.error));
        const QString output = "-quiet-Normalized.temp." + extension;
        const Outcome o = run(loudwise::testing::real_ffmpeg_path(),
                              normalization_arguments("-quiet.wav", "-16", "-1.5", extra, codec, output));
        QVERIFY2(o.exit_code == 0, o.err.right(2000).constData());
        const auto m = loudwise::testing::measure_loudness(dir.file(output));
        QVERIFY2(m, qPrintable(m.error));
        QVERIFY2(qAbs(m.integrated_lufs - -16.0) <= 1.0, qPrintable(QString::number(m.integrated_lufs)));
        QVERIFY2(m.true_peak_dbtp <= -1.5 + 0.5, qPrintable(QString::number(m.true_peak_dbtp)));
    }

    // A normalising run that meters the input and what it writes in one go: the pipe carries both
    // side by side (ffmpeg calls the joined four channels "4.0", which is no layout of either), and
    // what it says of the output is what the written file holds.
    void metered_normalization_with_real_ffmpeg_data() {
        QTest::addColumn<int>("metered");
        QTest::newRow("output") << int(MeteredAudio::Output);
        QTest::newRow("input and output") << int(MeteredAudio::InputAndOutput);
    }
    void metered_normalization_with_real_ffmpeg() {
        QFETCH(int, metered);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        ScopedWorkingDir dir;
        const auto noise = loudwise::testing::make_noise(dir.path(), "-noise.flac", 6.0, -30.0, "pink", 2, 44100);
        QVERIFY2(noise, qPrintable(noise.error));
        const bool both = metered == int(MeteredAudio::InputAndOutput);
        NormalizationCommand command{both ? dynamic_gain_filter("-16", -1.5) : linear_gain_filter(6.0), {}, {},
                                     "pcm_f32le", "-out.wav", MeteredAudio(metered)};
        const Outcome o = run(loudwise::testing::real_ffmpeg_path(), normalization_arguments("-noise.flac", command));
        QVERIFY2(o.exit_code == 0, o.err.right(2000).constData());
        auto measure = [](const Outcome& outcome, int programmes) {
            loudwise::meter::PcmMeasurement pcm(programmes);
            // The tool's lines end as the platform ends them (CR LF on Windows).
            for (const QString& line : QString::fromUtf8(outcome.err).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
                pcm.take_line(line);
            pcm.take_bytes(outcome.out);
            return pcm.finish_programmes();
        };
        const auto readings = measure(o, both ? 2 : 1);
        QVERIFY2(readings && int(readings->size()) == (both ? 2 : 1), o.err.right(2000).constData());
        const Outcome file = run(loudwise::testing::real_ffmpeg_path(), analysis_arguments("-out.wav"));
        const auto written = measure(file, 1);
        QVERIFY(written && written->front().integrated);
        const auto& out = readings->back();
        QVERIFY(out.integrated);
        QVERIFY2(qAbs(out.integrated->lufs - written->front().integrated->lufs) <= 0.01, qPrintable(QString::number(out.integrated->lufs)));
        QVERIFY(qAbs(out.true_peak_dbtp - written->front().true_peak_dbtp) <= 0.01);
        // Pink noise at -30 dB amplitude in two channels: -41.6 LUFS.
        if (both) {
            QVERIFY(readings->front().integrated);
            QVERIFY2(qAbs(readings->front().integrated->lufs - -41.6) <= 0.5, qPrintable(QString::number(readings->front().integrated->lufs)));
            QVERIFY2(qAbs(out.integrated->lufs - -16.0) <= 0.5, qPrintable(QString::number(out.integrated->lufs)));
        } else {
            QVERIFY2(qAbs(out.integrated->lufs - (-41.6 + 6.0)) <= 0.5, qPrintable(QString::number(out.integrated->lufs)));
        }
    }

    void probe_with_real_ffmpeg() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        const Outcome o = run(loudwise::testing::real_ffmpeg_path(), probe_arguments());
        QCOMPARE(o.exit_code, 0);
        QVERIFY(o.out.startsWith("ffmpeg version"));
    }

    // Without a window, the preview ends by itself at the end of the file.
    void preview_with_real_ffplay() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffplay");
        const QString ffplay = loudwise::testing::real_ffplay_path();
        ScopedWorkingDir dir;
        const auto tone = loudwise::testing::make_sine(dir.path(), "-short.wav", 1.0, 440.0, -30.0);
        QVERIFY2(tone, qPrintable(tone.error));
        QElapsedTimer timer;
        timer.start();
        const Outcome o = run(ffplay, preview_arguments("-short.wav"), 30000);
        QVERIFY2(o.exit_code == 0, o.err.right(2000).constData());
        QVERIFY(timer.elapsed() < 20000);
    }
};

QTEST_GUILESS_MAIN(TestToolArguments)
#include "test_tool_arguments.moc"
