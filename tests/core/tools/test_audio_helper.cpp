// The generated test audio measures what it was asked for, so acceptance tests can rely on it.

#include "test_audio.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace loudwise::testing;

class TestAudioHelper : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
    }

    void tone_at_lufs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<int>("channels");
        for (const char* ext : {"wav", "flac", "mp3", "m4a", "ogg"}) {
            for (const double lufs : {-23.0, -33.0}) {
                const QString name = QStringLiteral("tone %1.%2").arg(lufs).arg(QLatin1String(ext));
                QTest::newRow(qPrintable(name)) << name << lufs << 2;
            }
        }
        QTest::newRow("mono -16") << QStringLiteral("mono.wav") << -16.0 << 1;
        QTest::newRow("loud -9, mp3") << QStringLiteral("loud.mp3") << -9.0 << 2;
    }
    void tone_at_lufs() {
        QFETCH(QString, name);
        QFETCH(double, lufs);
        QFETCH(int, channels);
        const TestAudio file = make_tone_at_lufs(dir_.path(), name, lufs, 5.0, channels);
        QVERIFY2(file, qPrintable(file.error));
        QCOMPARE(QFileInfo(file.path).fileName(), name);
        const LoudnessMeasurement m = measure_loudness(file.path);
        QVERIFY2(m, qPrintable(m.error));
        QVERIFY2(std::abs(m.integrated_lufs - lufs) <= 0.1, qPrintable(QString::number(m.integrated_lufs)));
        QVERIFY(std::abs(m.range_lu) <= 0.1);
    }

    // The relation between a sine's level and its loudness that the helper's comment states.
    void sine_levels_data() {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("peak");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("lufs");
        QTest::newRow("1 kHz stereo -20") << 1000.0 << -20.0 << 2 << 48000 << -20.0;
        QTest::newRow("1 kHz stereo -6") << 1000.0 << -6.0 << 2 << 48000 << -6.0;
        QTest::newRow("1 kHz mono -20") << 1000.0 << -20.0 << 1 << 48000 << -23.0;
        QTest::newRow("1 kHz mono 44.1 kHz") << 1000.0 << -20.0 << 1 << 44100 << -23.0;
        QTest::newRow("100 Hz stereo") << 100.0 << -20.0 << 2 << 48000 << -21.8;
        QTest::newRow("3 kHz stereo") << 3000.0 << -20.0 << 2 << 48000 << -16.9;
    }
    void sine_levels() {
        QFETCH(double, frequency);
        QFETCH(double, peak);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(double, lufs);
        const TestAudio file = make_sine(dir_.path(), QStringLiteral("sine.wav"), 3.0, frequency, peak, channels, rate);
        QVERIFY2(file, qPrintable(file.error));
        const LoudnessMeasurement m = measure_loudness(file.path);
        QVERIFY2(m, qPrintable(m.error));
        QVERIFY2(std::abs(m.integrated_lufs - lufs) <= 0.1, qPrintable(QString::number(m.integrated_lufs)));
        QVERIFY2(std::abs(m.true_peak_dbtp - peak) <= 0.2, qPrintable(QString::number(m.true_peak_dbtp)));
    }

    void noise_and_silence() {
        const TestAudio pink = make_noise(dir_.path(), QStringLiteral("pink.flac"), 5.0, -20.0);
        QVERIFY2(pink, qPrintable(pink.error));
        const LoudnessMeasurement p = measure_loudness(pink.path);
        QVERIFY2(p, qPrintable(p.error));
        QVERIFY2(std::abs(p.integrated_lufs - -31.6) <= 0.2, qPrintable(QString::number(p.integrated_lufs)));

        const TestAudio silence = render_lavfi(dir_.path(), QStringLiteral("silence.wav"),
                                               QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000:d=2"));
        QVERIFY2(silence, qPrintable(silence.error));
        const LoudnessMeasurement s = measure_loudness(silence.path);
        QVERIFY2(s, qPrintable(s.error));
        QCOMPARE(s.integrated_lufs, -70.0);
        QVERIFY(std::isinf(s.true_peak_dbtp) && s.true_peak_dbtp < 0);
    }

    // Failures come back as an empty path with ffmpeg's reason, never as a half-made file.
    void failures_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("graph");
        QTest::newRow("unknown container") << "" << "tone.nosuchformat" << "sine=d=1";
        QTest::newRow("missing folder") << "no such folder" << "tone.wav" << "sine=d=1";
        QTest::newRow("bad source graph") << "" << "tone.wav" << "nosuchsource=d=1";
    }
    void failures() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, graph);
        const TestAudio file = render_lavfi(dir_.filePath(folder), name, graph);
        QVERIFY(!file);
        QVERIFY(!file.error.isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(dir_.filePath(folder)).filePath(name)));
    }

    void measuring_failures() {
        const LoudnessMeasurement missing = measure_loudness(dir_.filePath(QStringLiteral("absent.wav")));
        QVERIFY(!missing);
        QVERIFY(!missing.error.isEmpty());

        const QString text = dir_.filePath(QStringLiteral("not audio.wav"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no audio file\n");
        f.close();
        const LoudnessMeasurement garbage = measure_loudness(text);
        QVERIFY(!garbage);
        QVERIFY2(garbage.error.contains(QLatin1String("ffmpeg")), qPrintable(garbage.error));

        QVERIFY(!make_tone_at_lufs(dir_.path(), QStringLiteral("too loud.wav"), 3.0));
    }
};

QTEST_GUILESS_MAIN(TestAudioHelper)
#include "test_audio_helper.moc"
