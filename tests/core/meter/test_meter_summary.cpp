// Reading the meter's summary and the input's attached picture out of the tool's output, and the
// choice of gain a normalisation makes from a measurement.

#include "core/loudness/meter.h"

#include <QtTest>

#include <cmath>

using namespace loudwise::loudness;

namespace {

QString summary(const QString& i, const QString& lra, const QString& peak) {
    return QStringLiteral("[Parsed_ebur128_0 @ 0x5581] Summary:\n\n  Integrated loudness:\n    I:         %1 LUFS\n"
                          "    Threshold: -33.0 LUFS\n\n  Loudness range:\n    LRA:         %2 LU\n"
                          "    Threshold: -43.1 LUFS\n    LRA low:   -23.4 LUFS\n    LRA high:  -22.6 LUFS\n\n"
                          "  True peak:\n    Peak:      %3 dBFS\n")
        .arg(i, lra, peak);
}

}  // namespace

class TestMeterSummary : public QObject {
    Q_OBJECT
private slots:
    void extract_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("i");
        QTest::addColumn<QString>("tp");
        QTest::addColumn<QString>("lra");
        QTest::addColumn<bool>("measurable");
        const QString head = QStringLiteral("Input #0, wav, from 'a.wav':\n  Metadata:\n    title  : I: -1 LUFS\n"
                                            "size=N/A time=00:00:05.00 bitrate=N/A speed= 111x\n");
        QTest::newRow("ordinary") << head + summary("-23.0", "0.8", "-20.1") << true << "-23.0" << "-20.1" << "0.8"
                                  << true;
        QTest::newRow("silence") << summary("-70.0", "0.0", "-inf") << true << "-70.0" << "-inf" << "0.0" << false;
        QTest::newRow("the last of two") << summary("-10.0", "1.0", "-1.0") + summary("-30.5", "2.5", "-12.3") << true
                                         << "-30.5" << "-12.3" << "2.5" << true;
        QTest::newRow("CRLF line ends") << summary("-18.2", "3.0", "-0.4").replace("\n", "\r\n") << true << "-18.2"
                                        << "-0.4" << "3.0" << true;
        QTest::newRow("no summary") << head << false << "" << "" << "" << false;
        QTest::newRow("no true peak") << summary("-23.0", "0.8", "-20.1").section("  True peak:", 0, 0) << false
                                      << "" << "" << "" << false;
        QTest::newRow("unreadable value") << summary("abc", "0.8", "-20.1") << false << "" << "" << "" << false;
        QTest::newRow("summary cut off") << QStringLiteral("[Parsed_ebur128_0 @ 0x1] Summary:\n    I:   -23.0 LUFS\n")
                                         << false << "" << "" << "" << false;
    }
    void extract() {
        QFETCH(QString, output);
        QFETCH(bool, found);
        const auto values = extract_meter_summary(output);
        QCOMPARE(values.has_value(), found);
        if (!found) return;
        QTEST(values->texts.input_i, "i");
        QTEST(values->texts.input_tp, "tp");
        QTEST(values->texts.lra, "lra");
        QTEST(values->measurable(), "measurable");
        QCOMPARE(values->integrated_lufs, values->texts.input_i.toDouble());
        QCOMPARE(values->threshold_lufs, -33.0);  // the integrated loudness's gate, not the range's
    }

    // A huge output with many summary words and picture markers holds neither. (How fast it is read:
    // bench/text_bench.)
    void bounded_on_a_flood() {
        QString flood;
        for (int i = 0; i < 200000; ++i) flood += QStringLiteral("Summary: (attached pic) Stream #0:9 x\n");
        QVERIFY(!extract_meter_summary(flood));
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

    void signed_text() {
        QCOMPARE(signed_decibels(9.24), QStringLiteral("+9.2"));
        QCOMPARE(signed_decibels(-1.0), QStringLiteral("-1.0"));
        QCOMPARE(signed_decibels(-0.04), QStringLiteral("+0.0"));
        QCOMPARE(signed_decibels(1.25), QStringLiteral("+1.3"));
    }
};

QTEST_GUILESS_MAIN(TestMeterSummary)
#include "test_meter_summary.moc"
