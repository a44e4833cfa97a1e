// Normalisation with the real ffmpeg on generated material, into every format in both modes: one
// table of cases, each written file decoded by ffmpeg once more and measured with the program's own
// meter (which the meter's tests hold to EBU Tech 3341 and 3342). What must hold:
//   - the default mode reaches the target within 0.5 LU, or its report says plainly that it missed
//     (a miss is never silent) and offers two passes, and it does not cry wolf when it did reach it;
//   - two passes reach the target within 0.2 LU with one linear gain and 0.5 LU with the limiter;
//   - the written true peak passes the ceiling by at most 0.1 dB, lossy formats included;
//   - what the report says was written is what the file holds.
// Each row prints one line of the accuracy table. Slow: about 110 normalisations of 12 s files; the
// two modes are registered as two tests so that they run side by side.

#include "real_jobs.h"
#include "work_dir.h"

#include "core/i18n/catalogue.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace loudwise;
using loudness::GainChoice;

namespace {

// The material: a lavfi graph and the codec options when WAV's 16 bits will not do.
struct Material {
    QString graph;
    QStringList codec;
};

constexpr int SECONDS = 12;
const QString STEREO = QStringLiteral(",pan=stereo|c0=c0|c1=c0");

QString seconds(int s) { return QString::number(s); }

// Syllables of changing level, with pauses between phrases (mono).
QString speech(int duration) {
    return QStringLiteral(
               "anoisesrc=color=pink:amplitude=0.3:seed=2:sample_rate=48000:duration=%1,"
               "volume='(0.2+0.8*abs(sin(2*PI*2.3*t)))*if(lt(mod(t,3.1),2.2),1,0.02)*(0.3+0.7*abs(sin(2*PI*0.04*t)))'"
               ":eval=frame")
        .arg(duration);
}

// A chord that swells, a kick every half second and a hi-hat between, the two channels apart.
QString music(double duration) {
    const QString channel = QStringLiteral(
        "(0.12*sin(2*PI*220*t+%1)+0.08*sin(2*PI*277.18*t)+0.08*sin(2*PI*329.63*t+%1)+0.04*sin(2*PI*%2*t))"
        "*(0.6+0.4*sin(2*PI*0.5*t+%1))+0.25*sin(2*PI*55*t)*exp(-12*mod(t,0.5))"
        "+0.08*(2*random(%3)-1)*exp(-40*mod(t+0.25,0.5))");
    return QStringLiteral("aevalsrc=exprs='%1|%2':s=48000:d=%3")
        .arg(channel.arg(QStringLiteral("0"), QStringLiteral("440"), QStringLiteral("0")),
             channel.arg(QStringLiteral("0.5"), QStringLiteral("554.37"), QStringLiteral("1")), QString::number(duration));
}

QString pink(int seed, double amplitude, int duration, int rate = 48000) {
    return QStringLiteral("anoisesrc=color=pink:amplitude=%1:seed=%2:sample_rate=%3:duration=%4")
        .arg(amplitude)
        .arg(seed)
        .arg(rate)
        .arg(duration);
}

const QStringList FLOAT_WAV = {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")};

const QMap<QString, Material>& materials() {
    static const QMap<QString, Material> table = {
        {QStringLiteral("speech-like bursts"), {speech(SECONDS) + STEREO, {}}},
        {QStringLiteral("music-like"), {music(SECONDS), {}}},
        // Speech with a jingle 5 LU louder over its first 2.5 s.
        {QStringLiteral("podcast with a sting"),
         {speech(SECONDS) + QStringLiteral(",volume=2.5") + STEREO + QStringLiteral("[s];") + music(2.5) +
              QStringLiteral(",volume=1.8,apad[m];[m][s]amix=inputs=2:normalize=0:duration=shortest"),
          {}}},
        {QStringLiteral("steady noise"), {pink(1, 0.1, SECONDS) + STEREO, {}}},
        // Six different channels; a loud 50 Hz LFE, which the loudness leaves out.
        {QStringLiteral("5.1"),
         {pink(11, 0.2, SECONDS) + QStringLiteral("[l];") + pink(12, 0.2, SECONDS) + QStringLiteral("[r];") +
              speech(SECONDS) + QStringLiteral(",volume=1.2[c];sine=frequency=50:sample_rate=48000:duration=") +
              seconds(SECONDS) + QStringLiteral(",volume=0.8[lfe];") + pink(13, 0.1, SECONDS) + QStringLiteral("[ls];") +
              pink(14, 0.1, SECONDS) + QStringLiteral("[rs];[l][r][c][lfe][ls][rs]join=inputs=6:channel_layout=5.1"),
          {}}},
        {QStringLiteral("loud tail"),
         {pink(3, 0.5, SECONDS) + QStringLiteral(",volume='if(lt(t,%1),0.03,0.5)':eval=frame").arg(SECONDS - 3) + STEREO,
          {}}},
        // The click makes most of the integrated loudness: any limiter that holds it takes that away.
        {QStringLiteral("click on quiet noise"),
         {QStringLiteral("aevalsrc=exprs='0.003*(2*random(0)-1)+0.9*eq(n,240000)':s=48000:d=") + seconds(SECONDS) + STEREO,
          FLOAT_WAV}},
        {QStringLiteral("mono speech"), {speech(SECONDS), {}}},
        {QStringLiteral("96 kHz 24-bit"),
         {pink(4, 0.2, SECONDS, 96000) + STEREO, {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}}},
        {QStringLiteral("2 s tone"),
         {QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=2,volume=-1.94dB") + STEREO, {}}},
        {QStringLiteral("1 s tone with a click"),
         {QStringLiteral("aevalsrc=exprs='0.0316*sin(2*PI*1000*t)+0.5*eq(n,24000)':s=48000:d=1") + STEREO, FLOAT_WAV}},
    };
    return table;
}

// A file decoded by ffmpeg as a normalisation's output carries it (48 kHz, two channels; a written
// file is that already), measured by the program's meter in a run of its own.
std::optional<loudness::LoudnessValues> measured(const QString& path, QString* error) {
    jobs::JobRequest request;
    request.kind = jobs::JobKind::BlockMeasurement;
    request.input = path;
    request.ffmpeg = testing::real_ffmpeg_path();
    testing::RecordingListener listener;
    tools::ChildSlot slot;
    const jobs::JobReport report = jobs::run_job(request, listener, slot);
    if (report.status != jobs::JobStatus::Success || !report.loudness) {
        *error = report.message;
        return std::nullopt;
    }
    return report.loudness;
}

const QStringList FORMATS = {QStringLiteral("WAV"), QStringLiteral("MP3"), QStringLiteral("FLAC"), QStringLiteral("AAC"),
                             QStringLiteral("OGG")};

constexpr double TARGET_LUFS = -14.0;
constexpr double CEILING_DBTP = -1.0;

}  // namespace

class TestNormalizationAccuracy : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QMap<QString, QString> files_;

    QString input(const QString& name) {
        if (!files_.contains(name)) {
            const Material m = materials().value(name);
            QString file_name = name;
            file_name.replace(QLatin1Char(' '), QLatin1Char('_'));
            const auto made = testing::render_lavfi(dir_.path(), file_name + QStringLiteral(".wav"), m.graph, m.codec);
            if (!made) qWarning("%s", qPrintable(made.error));
            files_[name] = made.path;
        }
        return files_[name];
    }

    static void rows() {
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("format");
        for (auto it = materials().keyBegin(); it != materials().keyEnd(); ++it)
            for (const QString& format : FORMATS)
                QTest::addRow("%s, %s", qPrintable(*it), qPrintable(format)) << *it << format;
    }

    void check(jobs::GainMode mode) {
        QFETCH(QString, material);
        QFETCH(QString, format);
        const bool two_pass = mode == jobs::GainMode::TwoPass;
        const QString path = input(material);
        QVERIFY(!path.isEmpty());
        const jobs::JobReport report = testing::normalise_file(path, format, QStringLiteral("-14"), QStringLiteral("-1"), mode);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        QVERIFY(report.gain && report.loudness);
        QString error;
        const std::optional<loudness::LoudnessValues> after = measured(report.output_file, &error);
        QVERIFY2(after, qPrintable(error));
        QFile::remove(report.output_file);
        const bool lossless = format == QLatin1String("WAV") || format == QLatin1String("FLAC");

        const GainChoice choice = report.gain->choice;
        // A gain the ceiling limited aims at the level it gives.
        const double aimed = choice == GainChoice::CeilingLimited
                                 ? report.loudness->integrated_lufs + report.gain->gain_db
                                 : TARGET_LUFS;
        const double miss = after->integrated_lufs - aimed;
        // A note that starts as the catalogue's text does, up to its first value.
        auto noted = [&report](const char* key) {
            const QString text = i18n::get_text(QString::fromLatin1(key));
            const QString start = text.left(text.indexOf(QLatin1Char('{')));
            return std::count_if(report.notes.begin(), report.notes.end(),
                                 [&start](const QString& note) { return note.startsWith(start); });
        };
        const auto encoded_again = noted("normalization_encoder_peak_message");
        const auto gain_corrected = noted("normalization_gain_corrected_message");
        qInfo("| %s | %s | %s | %s | in %.2f LUFS %.2f dBTP LRA %.1f | out %.2f LUFS %.2f dBTP LRA %.1f | %+.2f LU | "
              "%+.2f dB | %s | report %.2f LUFS %.2f dBTP | runs %d |",
              qPrintable(material), qPrintable(format), two_pass ? "two passes" : "default",
              qPrintable(loudness::gain_choice_word(choice)), report.loudness->integrated_lufs,
              report.loudness->true_peak_dbtp, report.loudness->range_lu, after->integrated_lufs, after->true_peak_dbtp,
              after->range_lu, miss, after->true_peak_dbtp - CEILING_DBTP, report.output_off_target ? "warned" : "",
              report.output_loudness ? report.output_loudness->integrated_lufs : 0.0,
              report.output_loudness ? report.output_loudness->true_peak_dbtp : 0.0,
              int(1 + std::max(encoded_again, gain_corrected)));

        // What the report says was written is what the file holds: the same meter on the same audio
        // (a lossy file's as it decodes), but for the pipe's few last frames that amerge may leave out.
        QVERIFY2(report.output_loudness, "every normalisation knows what it wrote");
        QVERIFY2(std::abs(report.output_loudness->integrated_lufs - after->integrated_lufs) <= 0.05,
                 qPrintable(QString::number(report.output_loudness->integrated_lufs)));
        QVERIFY2(std::abs(report.output_loudness->true_peak_dbtp - after->true_peak_dbtp) <= 0.05,
                 qPrintable(QString::number(report.output_loudness->true_peak_dbtp)));

        // The ceiling holds in every format and mode.
        QVERIFY2(after->true_peak_dbtp <= CEILING_DBTP + 0.1, qPrintable(QString::number(after->true_peak_dbtp)));

        // A miss is told, and only a miss (the margins keep the meters' small differences out).
        if (std::abs(miss) > 0.55) QVERIFY2(report.output_off_target, "a miss is told");
        if (std::abs(miss) < 0.45) QVERIFY2(!report.output_off_target, qPrintable(report.off_target_message));

        switch (choice) {
        case GainChoice::Dynamic: {
            QVERIFY2(!two_pass, "two passes never take the one-pass path");
            // The input was measured in the same run, as the output carries it.
            const std::optional<loudness::LoudnessValues> in = measured(path, &error);
            QVERIFY2(in, qPrintable(error));
            QVERIFY2(std::abs(report.loudness->integrated_lufs - in->integrated_lufs) <= 0.05,
                     qPrintable(QString::number(in->integrated_lufs)));
            QVERIFY(std::abs(report.loudness->true_peak_dbtp - in->true_peak_dbtp) <= 0.05);
            // Either within 0.5 LU or warned (checked above), and the warning offers two passes.
            if (report.output_off_target) QVERIFY(report.two_pass_suggested);
            break;
        }
        case GainChoice::Linear:
            QVERIFY2(std::abs(miss) <= 0.2, "a linear gain reaches the target");
            // Both ranges by the program's meter: the two meters' ranges of the loud tail differ by more.
            QVERIFY2(std::abs(report.output_loudness->range_lu - report.loudness->range_lu) <= 0.5,
                     "a linear gain keeps the range");
            break;
        case GainChoice::CeilingLimited:
            // The short file goes as loud as the ceiling lets it (a lossy encoder may smear its
            // peak lower), and the report says so.
            if (lossless) QVERIFY2(after->true_peak_dbtp >= CEILING_DBTP - 0.2, "at the ceiling");
            QVERIFY2(std::abs(miss) <= 0.2, "the level the gain gives");
            QVERIFY(report.notes.size() >= 2);
            break;
        case GainChoice::LimitedGain:
            QVERIFY(two_pass);
            QVERIFY2(std::abs(miss) <= 0.5, "the limited gain is corrected to the target");
            // Within 0.2 LU after at most two corrections, or the report says why not.
            QVERIFY(gain_corrected <= 2);
            if (std::abs(report.output_loudness->integrated_lufs - TARGET_LUFS) > 0.2)
                QVERIFY2(noted("normalization_limiter_uncorrected_message") == 1, qPrintable(report.notes.join('\n')));
            break;
        case GainChoice::Fixed: QFAIL("not asked for"); break;
        }
    }

private slots:
    // The real English texts, so the report's sentences can be checked for their numbers.
    void initTestCase() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        auto texts = i18n::read_catalogue_file(testing::source_dir() + QStringLiteral("/lang/en_US.json"));
        QVERIFY(texts);
        i18n::set_catalogue(std::move(*texts));
    }

    void default_mode_data() { rows(); }
    void default_mode() { check(jobs::GainMode::Dynamic); }

    void two_passes_data() { rows(); }
    void two_passes() { check(jobs::GainMode::TwoPass); }

    // Nothing reaches the gate: the job stops with a clear message and writes nothing.
    void too_quiet_writes_nothing() {
        const auto quiet = testing::render_lavfi(dir_.path(), QStringLiteral("quiet.wav"),
                                                 QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=5,volume=-54dB"));
        QVERIFY2(quiet, qPrintable(quiet.error));
        const jobs::JobReport report = testing::normalise_file(quiet.path, QStringLiteral("MP3"), QStringLiteral("-14"),
                                                               QStringLiteral("-1"));
        QCOMPARE(int(report.status), int(jobs::JobStatus::Error));
        QCOMPARE(report.message, i18n::get_text(QStringLiteral("normalization_too_quiet_error_message")));
        QVERIFY(!QFile::exists(report.output_file));
        QVERIFY(QDir(dir_.path()).entryList({QStringLiteral("quiet-*")}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNormalizationAccuracy)
#include "test_normalization_accuracy.moc"
