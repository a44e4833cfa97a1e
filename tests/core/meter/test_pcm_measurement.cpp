// The pipe's audio as a run describes and sends it: which output is the pipe, what its description
// says, and audio in pieces of any size, before or after its description.

#include "core/meter/pcm_measurement.h"
#include "test_signals.h"

#include <QtTest>

#include <cmath>
#include <numbers>
#include <vector>

using namespace loudwise;

namespace {

// 2 s of a 1 kHz sine at -20 dBFS in every channel, as the pipe carries it.
QByteArray sine_audio(int channels, int rate = 48000) {
    std::vector<float> frames;
    for (int i = 0; i < 2 * rate; ++i)
        for (int c = 0; c < channels; ++c) frames.push_back(float(0.1 * std::sin(2 * std::numbers::pi * 1000.0 * i / rate)));
    return QByteArray(reinterpret_cast<const char*>(frames.data()), qsizetype(frames.size() * sizeof(float)));
}

const QString ANALYSIS = QStringLiteral(
    "Input #0, wav, from 'in.wav':\n"
    "  Duration: 00:00:02.00, bitrate: 1536 kb/s\n"
    "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, stereo, s16, 1536 kb/s\n"
    "Stream mapping:\n"
    "  Stream #0:0 -> #0:0 (pcm_s16le (native) -> pcm_f32le (native))\n"
    "Output #0, f32le, to 'pipe:1':\n"
    "  Metadata:\n"
    "    encoder         : Lavf59.27.100\n"
    "  Stream #0:0: Audio: pcm_f32le, 48000 Hz, stereo, flt, 3072 kb/s\n");

// A normalisation that writes its file and sends its input and what it wrote to the pipe, joined
// side by side (amerge calls the four channels 4.0, a layout of neither).
const QString JOINED = QStringLiteral(
    "Output #0, wav, to 'song-Normalized.temp.wav':\n"
    "  Stream #0:0: Audio: pcm_f32le ([3][0][0][0] / 0x0003), 48000 Hz, stereo, flt, 3072 kb/s\n"
    "Output #1, f32le, to 'pipe:1':\n"
    "  Stream #1:0: Audio: pcm_f32le, 48000 Hz, 4.0, flt, 6144 kb/s\n");

// A normalisation that writes its file and sends what it wrote to the pipe as a second output.
const QString TWO_OUTPUTS = QStringLiteral(
    "Input #0, wav, from 'in.wav':\n"
    "  Stream #0:0: Audio: pcm_s16le, 44100 Hz, mono, s16, 705 kb/s\n"
    "Output #0, wav, to 'song-Normalized.temp.wav':\n"
    "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, 5.1, s16, 4608 kb/s\n"
    "Output #1, f32le, to 'pipe:1':\n"
    "  Stream #1:0: Audio: pcm_f32le, 48000 Hz, stereo, flt, 3072 kb/s\n");

}  // namespace

class TestPcmMeasurement : public QObject {
    Q_OBJECT
private slots:
    void descriptions_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("channels");  // of the audio sent; 0: none
        QTest::addColumn<QString>("layout");  // empty: the measurement fails
        QTest::addColumn<int>("failure");
        using F = meter::PcmMeasurement::Failure;
        QTest::newRow("the analysis") << ANALYSIS << 2 << "stereo" << int(F::None);
        QTest::newRow("the pipe is the second output") << TWO_OUTPUTS << 2 << "stereo" << int(F::None);
        QTest::newRow("named channels") << QString(ANALYSIS).replace("48000 Hz, stereo, flt", "48000 Hz, 3 channels (FL+FR+LFE), flt")
                                        << 3 << "3 channels (FL+FR+LFE)" << int(F::None);
        QTest::newRow("a described stream that sends nothing") << ANALYSIS << 0 << "stereo" << int(F::None);
        QTest::newRow("only the input described") << ANALYSIS.section(QStringLiteral("Output #0"), 0, 0) << 2 << ""
                                                  << int(F::NoDescription);
        QTest::newRow("no lines, no audio") << QString() << 0 << "" << int(F::NoDescription);
        QTest::newRow("a rate the meter does not take") << QString(ANALYSIS).replace("48000 Hz, stereo, flt", "2000 Hz, stereo, flt")
                                                        << 2 << "" << int(F::Unsupported);
        QTest::newRow("not 32-bit float") << QString(ANALYSIS).replace("pcm_f32le, 48000 Hz, stereo, flt", "pcm_s16le, 48000 Hz, stereo, s16")
                                          << 2 << "" << int(F::Unsupported);
        QTest::newRow("the pipe to another file descriptor") << QString(ANALYSIS).replace("'pipe:1'", "'pipe:2'") << 2 << ""
                                                             << int(F::NoDescription);
    }
    void descriptions() {
        QFETCH(QString, lines);
        QFETCH(int, channels);
        QFETCH(QString, layout);
        QFETCH(int, failure);
        meter::PcmMeasurement pcm;
        for (const QString& line : lines.split(QLatin1Char('\n'))) pcm.take_line(line);
        if (channels > 0) pcm.take_bytes(sine_audio(channels));
        const auto reading = pcm.finish();
        QCOMPARE(int(pcm.failure()), failure);
        QCOMPARE(reading.has_value(), !layout.isEmpty());
        if (!reading) return;
        QCOMPARE(pcm.format()->layout_text, layout);
        QCOMPARE(reading->duration_seconds, channels > 0 ? 2.0 : 0.0);
        if (channels == 2) QVERIFY(std::abs(reading->integrated->lufs - -20.0) < 0.05);
    }

    // Two programmes in one pipe, each metered as the stereo it is (not as the joined 4.0, whose
    // back channels would weigh 1.41): EBU Tech 3341 case 1 (a 1 kHz sine at -23 dBFS in both
    // channels for 20 s: -23.0 LUFS) beside case 2 (the same at -33 dBFS: -33.0 LUFS), each within
    // the standard's 0.1 LU; channels that do not divide into the programmes are refused.
    void two_programmes_side_by_side() {
        testing::Signal s;
        s.channels = 4;
        testing::append_sine(s, 20.0, 1000.0, std::vector<double>{-23.0, -23.0, -33.0, -33.0});
        const QByteArray audio(reinterpret_cast<const char*>(s.samples.data()), qsizetype(s.samples.size() * sizeof(float)));
        meter::PcmMeasurement pcm(2);
        for (const QString& line : JOINED.split(QLatin1Char('\n'))) pcm.take_line(line);
        for (qsizetype at = 0; at < audio.size(); at += 65537)  // pieces that cut frames
            pcm.take_bytes(QByteArrayView(audio).sliced(at, std::min(qsizetype(65537), audio.size() - at)));
        const auto readings = pcm.finish_programmes();
        QVERIFY(readings && readings->size() == 2);
        const double expected[] = {-23.0, -33.0};
        for (std::size_t p = 0; p < 2; ++p) {
            const meter::MeterReading& r = (*readings)[p];
            QVERIFY(r.integrated);
            QVERIFY2(std::abs(r.integrated->lufs - expected[p]) <= 0.1, qPrintable(QString::number(r.integrated->lufs)));
            QVERIFY2(std::abs(r.true_peak_dbtp - expected[p]) <= 0.2, qPrintable(QString::number(r.true_peak_dbtp)));
            QCOMPARE(r.duration_seconds, 20.0);
        }

        meter::PcmMeasurement odd(2);
        for (const QString& line : QString(ANALYSIS).replace("48000 Hz, stereo, flt", "48000 Hz, 3 channels, flt").split(QLatin1Char('\n')))
            odd.take_line(line);
        odd.take_bytes(sine_audio(3));
        QVERIFY(!odd.finish_programmes());
        QCOMPARE(odd.failure(), meter::PcmMeasurement::Failure::Unsupported);
    }

    // However the audio is cut, and whether it comes before its description or after: the same
    // reading, every frame counted once (a piece of a frame at the end is left out).
    void pieces_in_any_order() {
        const QByteArray audio = sine_audio(2);
        meter::PcmMeasurement whole;
        for (const QString& line : ANALYSIS.split(QLatin1Char('\n'))) whole.take_line(line);
        whole.take_bytes(audio);
        const auto expected = whole.finish();
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4099)}) {
            meter::PcmMeasurement cut;
            const qsizetype early = 3 * piece;  // some audio before the description
            cut.take_bytes(QByteArrayView(audio).first(early));
            for (const QString& line : ANALYSIS.split(QLatin1Char('\n'))) cut.take_line(line);
            for (qsizetype at = early; at < audio.size(); at += piece)
                cut.take_bytes(QByteArrayView(audio).sliced(at, std::min(piece, audio.size() - at)));
            cut.take_bytes("abc");  // a piece of a frame the run left at its end
            const auto r = cut.finish();
            QVERIFY(r);
            QCOMPARE(r->duration_seconds, expected->duration_seconds);
            QCOMPARE(r->integrated->lufs, expected->integrated->lufs);
            QCOMPARE(r->true_peak_dbtp, expected->true_peak_dbtp);
        }
        // Audio long before any description: it is not kept without end.
        meter::PcmMeasurement flood;
        for (int i = 0; i < 10; ++i) flood.take_bytes(QByteArray(1024 * 1024, '\0'));
        QCOMPARE(flood.failure(), meter::PcmMeasurement::Failure::NoDescription);
    }
};

QTEST_GUILESS_MAIN(TestPcmMeasurement)
#include "test_pcm_measurement.moc"
