// The analysis job with the real ffmpeg against the EBU test signals, generated at 48 kHz from their
// published definitions (Tech 3341 loudness and true-peak cases, Tech 3342 loudness-range cases).

#include "core/jobs/workers.h"
#include "recording_listener.h"
#include "test_audio.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace loudwise;

namespace {

struct Segment {
    double seconds;
    double dbfs;  // the peak of a 1 kHz sine, in both channels
};
using Segments = QList<Segment>;

// A piecewise-constant amplitude as an expression of t.
QString amplitude_expression(const Segments& segments) {
    QString expr = QString::number(std::pow(10.0, segments.last().dbfs / 20.0), 'g', 12);
    double end = 0;
    for (const Segment& s : segments) end += s.seconds;
    for (qsizetype i = segments.size() - 2; i >= 0; --i) {
        end -= segments[i + 1].seconds;
        expr = QStringLiteral("if(lt(t,%1),%2,%3)")
                   .arg(QString::number(end, 'g', 12), QString::number(std::pow(10.0, segments[i].dbfs / 20.0), 'g', 12),
                        expr);
    }
    return expr;
}

double total_seconds(const Segments& segments) {
    double total = 0;
    for (const Segment& s : segments) total += s.seconds;
    return total;
}

// Integrated loudness by the gating of BS.1770 (400 ms blocks, 100 ms apart, -70 LUFS absolute and
// -10 LU relative gates) over steady 1 kHz sine segments, each of which reads its peak level.
double gated_loudness(const Segments& segments) {
    const double total = total_seconds(segments);
    QList<double> blocks;
    for (double start = 0; start + 0.4 <= total + 1e-9; start += 0.1) {
        double power = 0, at = 0;
        for (const Segment& s : segments) {
            const double overlap = std::max(0.0, std::min(at + s.seconds, start + 0.4) - std::max(at, start));
            power += overlap / 0.4 * std::pow(10.0, s.dbfs / 10.0);
            at += s.seconds;
        }
        blocks << power;
    }
    auto mean_above = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double p : blocks)
            if (10 * std::log10(p) > gate) sum += p, ++n;
        return 10 * std::log10(sum / n);
    };
    const double ungated = mean_above(-70.0);
    return mean_above(ungated - 10.0);
}

jobs::JobReport analyse(const QString& path) {
    jobs::JobRequest request;
    request.kind = jobs::JobKind::Analysis;
    request.input = path;
    request.ffmpeg = testing::real_ffmpeg_path();
    testing::RecordingListener listener;
    tools::ChildSlot slot;
    return jobs::run_job(request, listener, slot);
}

const QStringList FLOAT_WAV = {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")};

}  // namespace

class TestMeterAccuracy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg"); }

    void loudness_and_range_data() {
        QTest::addColumn<Segments>("segments");
        QTest::addColumn<double>("expected_i");    // NaN: from the gating over the segments
        QTest::addColumn<double>("expected_lra");  // NaN: not checked
        const double gated = std::nan("");
        const double none = std::nan("");
        QTest::newRow("3341 case 1") << Segments{{20, -23}} << -23.0 << none;
        QTest::newRow("3341 case 2") << Segments{{20, -33}} << -33.0 << none;
        QTest::newRow("3341 case 3") << Segments{{10, -36}, {60, -23}, {10, -36}} << -23.0 << none;
        QTest::newRow("3341 case 4") << Segments{{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}} << -23.0
                                     << none;
        QTest::newRow("3341 case 5") << Segments{{20, -26}, {20.1, -20}, {20, -26}} << -23.0 << none;
        QTest::newRow("3342 case 1") << Segments{{20, -20}, {20, -30}} << gated << 10.0;
        QTest::newRow("3342 case 2") << Segments{{20, -20}, {20, -15}} << gated << 5.0;
        QTest::newRow("3342 case 3") << Segments{{20, -40}, {20, -20}} << gated << 20.0;
        QTest::newRow("3342 case 4") << Segments{{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}} << gated
                                     << 15.0;
        // The last seconds differ from the rest: each sample counts once, the end too.
        QTest::newRow("last 3 s 10 dB louder") << Segments{{10, -26}, {3, -16}} << gated << none;
        QTest::newRow("57 s then a 3 s sting") << Segments{{57, -24}, {3, -14}} << gated << none;
    }
    void loudness_and_range() {
        QFETCH(Segments, segments);
        QFETCH(double, expected_i);
        QFETCH(double, expected_lra);
        if (std::isnan(expected_i)) expected_i = gated_loudness(segments);
        QCOMPARE_LE(std::abs(gated_loudness(segments) - expected_i), 0.05);  // the model agrees with the case
        QTemporaryDir dir;
        const QString a = amplitude_expression(segments);
        const QString graph = QStringLiteral("aevalsrc=exprs='%1*sin(2*PI*1000*t)|%1*sin(2*PI*1000*t)':s=48000:d=%2")
                                  .arg(a, QString::number(total_seconds(segments)));
        const auto file = testing::render_lavfi(dir.path(), QStringLiteral("case.wav"), graph, FLOAT_WAV);
        QVERIFY2(file, qPrintable(file.error));
        const jobs::JobReport report = analyse(file.path);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        QVERIFY(report.loudness && report.analysis);
        const double i = report.loudness->integrated_lufs;
        qInfo("I %.1f LUFS (expected %.2f), LRA %.1f LU, TP %.1f dBTP", i, expected_i, report.loudness->range_lu,
              report.loudness->true_peak_dbtp);
        QVERIFY2(std::abs(i - expected_i) <= 0.1, qPrintable(QString::number(i)));
        if (!std::isnan(expected_lra))
            QVERIFY2(std::abs(report.loudness->range_lu - expected_lra) <= 1.0,
                     qPrintable(QString::number(report.loudness->range_lu)));
    }

    // Tech 3341 cases 15 to 19: sines whose peaks fall between the samples.
    void true_peak_data() {
        QTest::addColumn<double>("fraction_of_rate");
        QTest::addColumn<double>("phase_degrees");
        QTest::addColumn<double>("expected_dbtp");
        QTest::newRow("case 15") << 0.25 << 0.0 << -6.0;
        QTest::newRow("case 16") << 0.25 << 45.0 << -6.0;
        QTest::newRow("case 17") << 1.0 / 6.0 << 60.0 << -6.0;
        QTest::newRow("case 18") << 0.125 << 67.5 << -6.0;
        QTest::newRow("case 19") << 0.25 << 45.0 << 3.0;
    }
    void true_peak() {
        QFETCH(double, fraction_of_rate);
        QFETCH(double, phase_degrees);
        QFETCH(double, expected_dbtp);
        QTemporaryDir dir;
        const QString wave = QStringLiteral("%1*sin(2*PI*%2*t+%3)")
                                 .arg(QString::number(std::pow(10.0, expected_dbtp / 20.0), 'g', 12),
                                      QString::number(48000 * fraction_of_rate, 'g', 12),
                                      QString::number(phase_degrees * M_PI / 180.0, 'g', 12));
        // Faded in and out over 50 ms: the cases are about the peaks of a steady sine between its samples,
        // and a sine that starts at full level is a step that the meter's interpolation rings on (by
        // +0.5 dB on cases 15, 16 and 19 with ffmpeg 5.1).
        const auto file = testing::render_lavfi(
            dir.path(), QStringLiteral("peak.wav"),
            QStringLiteral("aevalsrc=exprs='%1|%1':s=48000:d=5,afade=t=in:d=0.05,afade=t=out:st=4.95:d=0.05").arg(wave),
            FLOAT_WAV);
        QVERIFY2(file, qPrintable(file.error));
        const jobs::JobReport report = analyse(file.path);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        const double tp = report.loudness->true_peak_dbtp;
        qInfo("TP %.1f dBTP (expected %.1f)", tp, expected_dbtp);
        QVERIFY2(tp <= expected_dbtp + 0.2 && tp >= expected_dbtp - 0.4, qPrintable(QString::number(tp)));
    }

    // Nothing reaches the gate: the report says so instead of giving the meter's floor as a loudness.
    void too_quiet_data() {
        QTest::addColumn<QString>("graph");
        QTest::newRow("0.3 s tone") << "sine=frequency=1000:sample_rate=48000:duration=0.3";
        QTest::newRow("-72 dBFS tone") << "sine=frequency=1000:sample_rate=48000:duration=5,volume=-54dB";
        QTest::newRow("digital silence") << "anullsrc=sample_rate=48000:duration=3";
    }
    void too_quiet() {
        QFETCH(QString, graph);
        QTemporaryDir dir;
        const auto file = testing::render_lavfi(dir.path(), QStringLiteral("quiet.wav"), graph);
        QVERIFY2(file, qPrintable(file.error));
        const jobs::JobReport report = analyse(file.path);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        QVERIFY(!report.loudness->measurable());
    }

    // A video file: only its audio is measured, and the video is never decoded into the result.
    void first_audio_stream_only() {
        QTemporaryDir dir;
        const auto file = testing::render_lavfi(
            dir.path(), QStringLiteral("clip.mkv"),
            QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=5,volume=-4.94dB,pan=stereo|c0=c0|c1=c0[out0];"
                           "testsrc=size=64x48:rate=5:duration=5[out1]"),
            {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-c:v"), QStringLiteral("ffv1")});
        if (!file) QSKIP(qPrintable(file.error));
        const jobs::JobReport report = analyse(file.path);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        QVERIFY2(std::abs(report.loudness->integrated_lufs - -23.0) <= 0.1, qPrintable(report.analysis->input_i));
    }
};

QTEST_GUILESS_MAIN(TestMeterAccuracy)
#include "test_meter_accuracy.moc"
