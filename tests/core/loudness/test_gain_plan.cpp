// The input's attached picture read out of the tool's output, the choice of gain a normalisation
// makes from a measurement, and the measured values as texts and JSON numbers.

#include "core/loudness/meter.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace loudwise::loudness;

class TestGainPlan : public QObject {
    Q_OBJECT
private slots:
    // A huge output with many picture markers holds none. (How fast it is read: bench/text_bench.)
    void bounded_on_a_flood() {
        QString flood;
        for (int i = 0; i < 200000; ++i) flood += QStringLiteral("Summary: (attached pic) Stream #0:9 x\n");
        QCOMPARE(attached_picture_stream(flood), QString());
    }

    void attached_picture_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("stream");
        const QString audio = QStringLiteral("  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n");
        QTest::newRow("cover") << audio +
                                      "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc), 64x64, 90k tbr, 90k tbn "
                                      "(attached pic)\n"
                               << "0:1";
        QTest::newRow("mp4 ids") << audio + "  Stream #0:2[0x0]: Video: png, rgb24, 16x16, 90k tbn (attached pic)\n"
                                 << "0:2";
        QTest::newRow("a real video") << audio + "  Stream #0:1: Video: h264, yuv420p, 640x480, 25 fps\n" << "";
        QTest::newRow("none") << audio << "";
        QTest::newRow("only in the output listing")
            << audio + "Stream mapping:\n  Stream #0:1 -> #0:1 (copy)\nOutput #0, mp3, to 'o.mp3':\n"
                       "  Stream #0:1: Video: mjpeg, 64x64 (attached pic)\n"
            << "";
    }
    void attached_picture() {
        QFETCH(QString, output);
        QTEST(attached_picture_stream(output), "stream");
    }

    void plan_data() {
        QTest::addColumn<double>("input_lufs");
        QTest::addColumn<double>("input_peak");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("two_pass");
        QTest::addColumn<int>("choice");
        QTest::addColumn<double>("gain");
        // Target -14 LUFS, ceiling -1 dBTP throughout.
        QTest::newRow("long, one pass") << -20.0 << -8.0 << 60.0 << false << int(GainChoice::Dynamic) << 0.0;
        QTest::newRow("long, two passes, fits") << -20.0 << -8.0 << 60.0 << true << int(GainChoice::Linear) << 6.0;
        QTest::newRow("long, two passes, peak at the ceiling exactly")
            << -20.0 << -7.0 << 60.0 << true << int(GainChoice::Linear) << 6.0;
        QTest::newRow("long, two passes, over") << -23.2 << -0.9 << 60.0 << true
                                                << int(GainChoice::LimitedGain) << 9.2;
        QTest::newRow("short, fits") << -20.0 << -10.0 << 2.0 << false << int(GainChoice::Linear) << 6.0;
        QTest::newRow("short, ceiling") << -20.0 << -3.0 << 2.0 << false << int(GainChoice::CeilingLimited) << 2.0;
        QTest::newRow("short, two passes, ceiling") << -20.0 << -3.0 << 1.0 << true
                                                    << int(GainChoice::CeilingLimited) << 2.0;
        QTest::newRow("exactly 3 s is not short") << -20.0 << -3.0 << 3.0 << false << int(GainChoice::Dynamic) << 0.0;
        QTest::newRow("louder than the target") << -8.0 << -0.5 << 2.0 << false << int(GainChoice::Linear) << -6.0;
    }
    void plan() {
        QFETCH(double, input_lufs);
        QFETCH(double, input_peak);
        QFETCH(double, seconds);
        QFETCH(bool, two_pass);
        QFETCH(int, choice);
        QFETCH(double, gain);
        LoudnessValues input;
        input.integrated_lufs = input_lufs;
        input.true_peak_dbtp = input_peak;
        const GainPlan p = plan_gain(input, seconds, -14.0, -1.0, two_pass);
        QCOMPARE(int(p.choice), choice);
        QVERIFY2(std::abs(p.gain_db - gain) < 1e-9, qPrintable(QString::number(p.gain_db)));
        QVERIFY(std::abs(p.wanted_gain_db - (-14.0 - input_lufs)) < 1e-9);
        QVERIFY(std::abs(p.predicted_peak_dbtp - (input_peak + p.wanted_gain_db)) < 1e-9);
    }

    void texts() {
        QCOMPARE(signed_decibels(9.24), QStringLiteral("+9.2"));
        QCOMPARE(signed_decibels(-1.0), QStringLiteral("-1.0"));
        QCOMPARE(signed_decibels(-0.04), QStringLiteral("+0.0"));
        QCOMPARE(signed_decibels(1.25), QStringLiteral("+1.3"));
        QCOMPARE(signed_decibels(9.244, 2), QStringLiteral("+9.24"));
        QCOMPARE(level_text(-14.534, MEASURED_DECIMALS), QStringLiteral("-14.53"));
        QCOMPARE(level_text(-14.534, SHOWN_DECIMALS), QStringLiteral("-14.5"));
        QCOMPARE(level_text(-0.004, MEASURED_DECIMALS), QStringLiteral("0.00"));
        QCOMPARE(level_text(-std::numeric_limits<double>::infinity(), MEASURED_DECIMALS), QStringLiteral("-inf"));
        // The JSON's numbers: the nearest double to the hundredth, which prints as it reads.
        QCOMPARE(rounded(-14.0 - -26.4, MEASURED_DECIMALS), 12.4);
        QCOMPARE(rounded(-0.001, MEASURED_DECIMALS), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestGainPlan)
#include "test_gain_plan.moc"
