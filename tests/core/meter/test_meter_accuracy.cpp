// The analysis job with the real ffmpeg: each file is decoded into the pipe and measured by the
// program's meter, with the rate and the layout ffmpeg describes. One table of files (written from
// C++ as float WAV with their channel masks, or encoded by ffmpeg), each printing what it expected,
// what the job read and what libebur128 read from the same samples, which the test has ffmpeg
// decode on its own.

#include "core/jobs/workers.h"
#include "core/meter/channel_layout.h"
#include "real_jobs.h"
#include "reference_meter.h"
#include "test_audio.h"
#include "test_signals.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace loudwise;
using testing::Signal;

namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// A file to measure: written from a signal made here, or rendered by ffmpeg from a lavfi graph.
struct File {
    QString name;
    std::function<Signal()> signal;  // null: `graph` with `codec`
    std::uint32_t mask = 0x3;
    QString graph;
    QStringList codec;
};

File wav(const QString& name, std::function<Signal()> signal, std::uint32_t mask = 0x3) {
    return File{name, std::move(signal), mask, {}, {}};
}
File rendered(const QString& name, const QString& graph, const QStringList& codec = {}) {
    return File{name, {}, 0, graph, codec};
}

struct Case {
    QString name;
    File file;
    QString layout;    // what ffmpeg must say
    int rate;          // and the rate it must give
    double expected_i = NONE;
};

Signal sine(int rate, int channels, double seconds, double dbfs) {
    Signal s;
    s.rate = rate;
    s.channels = channels;
    testing::append_sine(s, seconds, 1000, dbfs);
    return s;
}

QList<Case> cases() {
    QList<Case> c;
    c << Case{"3341 case 1, float WAV", wav("a.wav", [] { return sine(48000, 2, 20, -23); }), "stereo", 48000, -23};
    c << Case{"mono speech, 44.1 kHz", wav("b.wav", [] { return testing::speech_like(44100, 1, 30, 3); }, 0x4), "mono", 44100};
    c << Case{"5.1 film mix with a loud LFE", wav("c.wav", [] { return testing::film_5_1(48000, 30, 9); }, 0x3F), "5.1", 48000};
    c << Case{"the same as 5.1(side)", wav("d.wav", [] { return testing::film_5_1(48000, 30, 9); }, 0x60F), "5.1(side)", 48000};
    c << Case{"speech, 8 kHz", wav("e.wav", [] { return testing::speech_like(8000, 2, 30, 5); }), "stereo", 8000};
    c << Case{"music, 96 kHz", wav("f.wav", [] { return testing::music_like(96000, 2, 30, 7); }), "stereo", 96000};
    c << Case{"music, 192 kHz", wav("g.wav", [] { return testing::music_like(192000, 2, 15, 8); }), "stereo", 192000};
    c << Case{"music with a loud tail",
              wav("h.wav",
                  [] {
                      Signal quiet = testing::music_like(48000, 2, 27, 10);
                      testing::scale(quiet, -10);
                      return testing::joined(quiet, testing::music_like(48000, 2, 3, 11));
                  }),
              "stereo", 48000};
    // Encoded by ffmpeg: the meter reads what the decoder gives.
    c << Case{"1 kHz sine, FLAC at 44.1 kHz",
              rendered("i.flac", "sine=frequency=1000:sample_rate=44100:duration=20,volume=-4.94dB,pan=stereo|c0=c0|c1=c0"),
              "stereo", 44100, -23};
    c << Case{"pink noise, MP3", rendered("j.mp3", "anoisesrc=color=pink:amplitude=0.1:seed=1:sample_rate=44100:duration=20"),
              "mono", 44100};
    c << Case{"a video file's audio",
              rendered("k.mkv",
                       "sine=frequency=1000:sample_rate=48000:duration=10,volume=-4.94dB,pan=stereo|c0=c0|c1=c0[out0];"
                       "testsrc=size=64x48:rate=5:duration=10[out1]",
                       {"-c:a", "flac", "-c:v", "ffv1"}),
              "stereo", 48000, -23};
    return c;
}

QString text(double v) {
    if (std::isnan(v)) return QStringLiteral("-");
    return QString::number(v, 'f', 2);
}

}  // namespace

class TestMeterAccuracy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg"); }

    void through_the_pipe_data() {
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << i;
    }
    void through_the_pipe() {
        QFETCH(int, index);
        const Case c = cases()[index];
        QTemporaryDir dir;
        const QString path = dir.filePath(c.file.name);
        if (c.file.signal) {
            QVERIFY(testing::write_float_wav(path, c.file.signal(), c.file.mask));
        } else {
            const auto rendered = testing::render_lavfi(dir.path(), c.file.name, c.file.graph, c.file.codec);
            QVERIFY2(rendered, qPrintable(rendered.error));
        }
        const jobs::JobReport report = testing::analyse_file(path);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        const loudness::LoudnessValues& v = *report.loudness;
        QCOMPARE(v.channel_layout, c.layout);
        QCOMPARE(v.sample_rate, c.rate);

        // The second meter on the same samples, as ffmpeg decodes them.
        const auto layout = meter::parse_channel_layout(c.layout);
        QVERIFY(layout);
        QString error;
        const Signal decoded = testing::decoded_by(testing::real_ffmpeg_path(), path, c.rate, layout->channels, &error);
        QVERIFY2(!decoded.samples.empty(), qPrintable(error));
        const testing::ReferenceReading ref = testing::reference_reading(decoded, meter::channel_weights(*layout));
        auto oracle = [&](double x) { return ref.available ? text(x) : QStringLiteral("-"); };
        qInfo("%s (%s, %d Hz): I %s (expected %s, libebur128 %s); TP %s (libebur128 %s); %.1f s, %zu points",
              qPrintable(c.name), qPrintable(v.channel_layout), v.sample_rate, qPrintable(text(v.integrated_lufs)),
              qPrintable(text(c.expected_i)), qPrintable(oracle(ref.integrated_lufs)), qPrintable(text(v.true_peak_dbtp)),
              qPrintable(oracle(ref.true_peak_dbtp)), v.duration_seconds, v.curves->size());
        if (!std::isnan(c.expected_i)) QVERIFY2(std::abs(v.integrated_lufs - c.expected_i) <= 0.1, "off the standard");
        QCOMPARE(v.duration_seconds, decoded.seconds());
        if (!ref.available) return;
        QVERIFY2(std::abs(v.integrated_lufs - ref.integrated_lufs) <= 0.02, "integrated loudness off libebur128");
        QVERIFY2(std::abs(v.true_peak_dbtp - ref.true_peak_dbtp) <= 0.05, "true peak off libebur128");
    }

    // Nothing reaches the gate: the report says so instead of giving the meter's floor as a loudness.
    void too_quiet_data() {
        QTest::addColumn<QString>("graph");
        QTest::newRow("0.3 s tone") << "sine=frequency=1000:sample_rate=48000:duration=0.3";
        QTest::newRow("-72 dBFS tone") << "sine=frequency=1000:sample_rate=48000:duration=5,volume=-54dB";
        QTest::newRow("digital silence") << "anullsrc=sample_rate=48000:duration=3";
        QTest::newRow("no audio at all") << "anullsrc=sample_rate=48000:duration=0.001,atrim=end_sample=0";
    }
    void too_quiet() {
        QFETCH(QString, graph);
        QTemporaryDir dir;
        const auto file = testing::render_lavfi(dir.path(), QStringLiteral("quiet.wav"), graph);
        QVERIFY2(file, qPrintable(file.error));
        const jobs::JobReport report = testing::analyse_file(file.path);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        QVERIFY(!report.loudness->measurable());
    }
};

QTEST_GUILESS_MAIN(TestMeterAccuracy)
#include "test_meter_accuracy.moc"
