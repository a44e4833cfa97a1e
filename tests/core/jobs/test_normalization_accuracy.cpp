// Normalisation with the real ffmpeg on generated material, in the default mode and with two passes,
// checked with the independent meter of the test support. Each case prints one line of figures.

#include "work_dir.h"
#include "real_jobs.h"

#include "core/i18n/catalogue.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace loudwise;
using loudness::GainChoice;

namespace {

// The material: a lavfi graph, the codec options when WAV's 16 bits will not do, and whether a lone
// peak carries part of its loudness (a click does: any limiter that holds it takes that part away).
struct Material {
    QString graph;
    QStringList codec;
    bool loudness_in_a_peak = false;
};

const QString STEREO = QStringLiteral(",pan=stereo|c0=c0|c1=c0");

QMap<QString, Material> materials() {
    // Syllables of changing level, with pauses between phrases.
    const QString speech = QStringLiteral(
        "anoisesrc=color=pink:amplitude=0.3:seed=2:sample_rate=48000:duration=20,"
        "volume='(0.2+0.8*abs(sin(2*PI*2.3*t)))*if(lt(mod(t,3.1),2.2),1,0.02)*(0.3+0.7*abs(sin(2*PI*0.04*t)))':eval=frame");
    return {
        {QStringLiteral("steady noise"),
         {QStringLiteral("anoisesrc=color=pink:amplitude=0.1:seed=1:sample_rate=48000:duration=20") + STEREO, {}}},
        {QStringLiteral("speech-like bursts"), {speech + STEREO, {}}},
        {QStringLiteral("quiet then loud"),
         {QStringLiteral("anoisesrc=color=pink:amplitude=0.5:seed=3:sample_rate=48000:duration=25,"
                         "volume='if(lt(t,10),0.01,0.3)':eval=frame") +
              STEREO,
          {}}},
        {QStringLiteral("click on quiet noise"),
         {QStringLiteral("aevalsrc=exprs='0.003*(2*random(0)-1)+0.9*eq(n,240000)':s=48000:d=15") + STEREO,
          {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}, true}},
        {QStringLiteral("mono speech"), {speech, {}}},
        {QStringLiteral("2 s tone"),
         {QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=2,volume=-1.94dB") + STEREO, {}}},
        {QStringLiteral("1 s tone with a click"),
         {QStringLiteral("aevalsrc=exprs='0.0316*sin(2*PI*1000*t)+0.5*eq(n,24000)':s=48000:d=1") + STEREO,
          {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}}},
        {QStringLiteral("96 kHz 24-bit"),
         {QStringLiteral("anoisesrc=color=pink:amplitude=0.2:seed=4:sample_rate=96000:duration=20") + STEREO,
          {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}}},
    };
}

// The level a ceiling-limited gain gives: the input as the job measured it, plus the gain.
double before_gain_level(const jobs::JobReport& report) {
    return report.loudness->integrated_lufs + report.gain->gain_db;
}

// The ceiling's allowance: a lossy encoder's reconstruction overshoots a little.
double peak_allowance(const QString& format) {
    return format == QLatin1String("WAV") || format == QLatin1String("FLAC") ? 0.1 : 0.3;
}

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

private slots:
    // The real English texts, so the report's sentences can be checked for their numbers.
    void initTestCase() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        auto texts = i18n::read_catalogue_file(testing::source_dir() + QStringLiteral("/lang/en_US.json"));
        QVERIFY(texts);
        i18n::set_catalogue(std::move(*texts));
    }

    void cases_data() {
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("lufs");
        QTest::addColumn<bool>("two_pass");
        for (const QString& name : materials().keys())
            for (const char* lufs : {"-14", "-23"})
                for (bool two_pass : {false, true})
                    QTest::addRow("%s, %s/-1, %s", qPrintable(name), lufs, two_pass ? "two passes" : "default")
                        << name << QString::fromLatin1(lufs) << two_pass;
    }
    void cases() {
        QFETCH(QString, material);
        QFETCH(QString, lufs);
        QFETCH(bool, two_pass);
        const QString path = input(material);
        QVERIFY(!path.isEmpty());
        const auto before = testing::measure_loudness(path);
        QVERIFY2(before, qPrintable(before.error));
        const jobs::JobReport report =
            testing::normalise_file(path, QStringLiteral("WAV"), lufs, QStringLiteral("-1"),
                                    two_pass ? jobs::GainMode::TwoPass : jobs::GainMode::Dynamic, true);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        QVERIFY(report.gain);
        const auto after = testing::measure_loudness(report.output_file);
        QVERIFY2(after, qPrintable(after.error));
        QFile::remove(report.output_file);

        const double target = lufs.toDouble();
        const GainChoice choice = report.gain->choice;
        // The written file measured by the job agrees with the independent meter, and the warning
        // comes exactly when the output misses what it aimed at.
        QVERIFY(report.output_loudness);
        QVERIFY(std::abs(report.output_loudness->integrated_lufs - after.integrated_lufs) <= 0.06);
        const double aimed = choice == GainChoice::CeilingLimited ? before_gain_level(report) : target;
        const bool misses = std::abs(after.integrated_lufs - aimed) > 0.55 || after.true_peak_dbtp > -1.0 + 0.35;
        const bool within = std::abs(after.integrated_lufs - aimed) < 0.45 && after.true_peak_dbtp < -1.0 + 0.25;
        if (misses) QVERIFY2(report.output_off_target, "a miss is reported");
        if (within) QVERIFY2(!report.output_off_target, qPrintable(report.off_target_message));
        qInfo("| %s | %s/-1 | %s | in %.2f LUFS %.1f dBTP LRA %.1f | %s %s | out %.2f LUFS %.1f dBTP LRA %.1f | %+.2f LU |",
              qPrintable(material), qPrintable(lufs), two_pass ? "two-pass" : "default", before.integrated_lufs,
              before.true_peak_dbtp, before.range_lu, qPrintable(loudness::gain_choice_word(choice)),
              choice == GainChoice::Dynamic
                  ? ""
                  : qPrintable(loudness::signed_decibels(report.gain->gain_db) + QStringLiteral(" dB")),
              after.integrated_lufs, after.true_peak_dbtp, after.range_lu, after.integrated_lufs - target);

        switch (choice) {
        case GainChoice::Linear:
            QVERIFY2(std::abs(after.integrated_lufs - target) <= 0.2, "a linear gain reaches the target");
            QVERIFY2(std::abs(after.range_lu - before.range_lu) <= 0.5, "a linear gain keeps the range");
            QVERIFY2(after.true_peak_dbtp <= -1.0 + peak_allowance(QStringLiteral("WAV")), "under the ceiling");
            QCOMPARE(report.notes.isEmpty(), false);
            break;
        case GainChoice::CeilingLimited:
            // The short file goes as loud as the ceiling lets it, and the report says so.
            QVERIFY2(after.true_peak_dbtp <= -1.0 + 0.1 && after.true_peak_dbtp >= -1.0 - 0.3, "at the ceiling");
            QVERIFY2(after.integrated_lufs < target, "below the target");
            QVERIFY2(std::abs(after.integrated_lufs - (before.integrated_lufs + report.gain->gain_db)) <= 0.2,
                     "the level the gain gives");
            QVERIFY(report.notes.size() >= 2);
            QVERIFY2(report.notes.at(1).contains(loudness::signed_decibels(report.gain->gain_db)) &&
                         report.notes.at(1).contains(loudness::signed_decibels(report.gain->wanted_gain_db)),
                     qPrintable(report.notes.at(1)));
            break;
        case GainChoice::LimitedGain:
            // The report gives the number that blocked the linear gain; the limiter holds the ceiling
            // and costs the loudness and the range only what it takes off the peaks.
            QVERIFY(two_pass);
            QVERIFY2(report.gain->predicted_peak_dbtp > -1.0, "only when the ceiling blocks the gain");
            QVERIFY2(report.notes.value(0).contains(loudness::signed_decibels(report.gain->predicted_peak_dbtp)),
                     qPrintable(report.notes.value(0)));
            QVERIFY2(after.true_peak_dbtp <= -1.0 + peak_allowance(QStringLiteral("WAV")), "under the ceiling");
            if (materials().value(material).loudness_in_a_peak) {
                QVERIFY2(after.integrated_lufs < target - 0.5 && report.output_off_target, "the miss is told");
            } else {
                QVERIFY2(std::abs(after.integrated_lufs - target) <= 0.3, "near the target");
                QVERIFY2(std::abs(after.range_lu - before.range_lu) <= 0.5, "the range kept");
            }
            break;
        case GainChoice::Dynamic:
            QVERIFY2(!two_pass, "two passes never take the one-pass path");
            QVERIFY2(before.integrated_lufs > -70 && material.contains(QLatin1String(" s ")) == false,
                     "short files are not given to the dynamic normaliser");
            break;
        case GainChoice::Fixed: QFAIL("not asked for"); break;
        }
    }

    // One material through every format with two passes: the ceiling holds, the loudness too.
    void formats_data() {
        QTest::addColumn<QString>("format");
        for (const char* f : {"WAV", "MP3", "FLAC", "AAC", "OGG"}) QTest::newRow(f) << QString::fromLatin1(f);
    }
    void formats() {
        QFETCH(QString, format);
        const QString path = input(QStringLiteral("speech-like bursts"));
        QVERIFY(!path.isEmpty());
        const jobs::JobReport report = testing::normalise_file(path, format, QStringLiteral("-14"),
                                                               QStringLiteral("-1"), jobs::GainMode::TwoPass, true);
        QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
        // At -14 the material's peaks pass the ceiling: the limiter's path, the one nearest the ceiling.
        QCOMPARE(int(report.gain->choice), int(GainChoice::LimitedGain));
        const auto after = testing::measure_loudness(report.output_file);
        QVERIFY2(after, qPrintable(after.error));
        QFile::remove(report.output_file);
        qInfo("| %s | out %.2f LUFS %.2f dBTP | verify %s LUFS %s dBTP |", qPrintable(format), after.integrated_lufs,
              after.true_peak_dbtp, qPrintable(report.output_loudness->texts.input_i),
              qPrintable(report.output_loudness->texts.input_tp));
        // A lossy encoder drops some of the noise's top octave (MP3 about 0.24 LU here), after the gain.
        const double tolerance = format == QLatin1String("MP3") || format == QLatin1String("AAC") ? 0.3 : 0.2;
        QVERIFY2(std::abs(after.integrated_lufs - -14.0) <= tolerance, qPrintable(QString::number(after.integrated_lufs)));
        QVERIFY2(after.true_peak_dbtp <= -1.0 + peak_allowance(format), qPrintable(QString::number(after.true_peak_dbtp)));
        // The written file measured with the same meter, in the report and not off target.
        QVERIFY(report.output_loudness);
        QVERIFY(!report.output_off_target);
        QVERIFY(report.notes.last().contains(report.output_loudness->texts.input_i));
    }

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
