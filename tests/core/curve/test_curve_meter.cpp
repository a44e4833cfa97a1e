// The curves a real analysis keeps, against the signals they measure: a 1 kHz sine in both channels
// reads its peak level in LUFS (BS.1770), so a step from -30 to -15 dBFS is a step from -30 to -15
// LUFS, and the momentary (400 ms) and short-term (3 s) values must take it up where their windows
// have passed it; the band the picture shades is the loudness range the meter reports (Tech 3342).

#include "core/curve/loudness_curve.h"
#include "core/jobs/workers.h"
#include "real_jobs.h"
#include "test_audio.h"
#include "work_dir.h"

#include <QtTest>

#include <cmath>

using namespace loudwise;

namespace {

constexpr double STEP_AT = 10.0;

// The moment of the first value at or above `lufs` (within 0.05 LU) from `from` seconds on.
double first_reaching(const std::vector<float>& values, double lufs, double from) {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (curve::time_of(i) >= from - 1e-9 && values[i] >= lufs - 0.05) return curve::time_of(i);
    return -1;
}

}  // namespace

class TestCurveMeter : public QObject {
    Q_OBJECT
private slots:
    void a_step_lands_where_the_windows_pass_it() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        testing::ScopedWorkingDir dir;
        // Sample-exact: the amplitude is a function of t itself.
        const auto audio = testing::render_lavfi(
            dir.path(), QStringLiteral("step.wav"),
            QStringLiteral("aevalsrc=exprs='if(lt(t,%1),%2,%3)*sin(2*PI*1000*t)':s=48000:d=20:c=stereo")
                .arg(STEP_AT)
                .arg(std::pow(10.0, -30 / 20.0), 0, 'g', 12)
                .arg(std::pow(10.0, -15 / 20.0), 0, 'g', 12),
            {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")});
        QVERIFY2(audio, qPrintable(audio.error));
        const jobs::JobReport report = testing::analyse_file(audio.path);
        QCOMPARE(report.status, jobs::JobStatus::Success);
        QVERIFY(report.loudness && report.loudness->curves);
        const curve::LoudnessCurve& c = *report.loudness->curves;
        QVERIFY2(std::abs(double(c.size()) - 200) <= 1, qPrintable(QString::number(c.size())));

        // Before the step every whole window reads -30, after it -15; the true peak of each 100 ms too.
        for (const auto* values : {&c.momentary_lufs, &c.short_term_lufs}) {
            QVERIFY2(std::abs((*values)[curve::index_at(9.9, c.size())] + 30) < 0.1, "before the step");
            QVERIFY2(std::abs((*values)[curve::index_at(19.9, c.size())] + 15) < 0.1, "after the step");
        }
        QVERIFY(std::abs(c.true_peak_dbtp[curve::index_at(5, c.size())] + 30) < 0.2);
        QVERIFY(std::abs(c.true_peak_dbtp[curve::index_at(15, c.size())] + 15) < 0.2);
        // The momentary value reaches -15 once its 400 ms lie after the step, the short-term once its 3 s do.
        const double momentary_at = first_reaching(c.momentary_lufs, -15, STEP_AT);
        const double short_term_at = first_reaching(c.short_term_lufs, -15, STEP_AT);
        QVERIFY2(std::abs(momentary_at - (STEP_AT + 0.4)) <= 0.1, qPrintable(QString::number(momentary_at)));
        QVERIFY2(std::abs(short_term_at - (STEP_AT + 3.0)) <= 0.1, qPrintable(QString::number(short_term_at)));
        // And neither rises before the step.
        QVERIFY(first_reaching(c.momentary_lufs, -29.5, 0.5) >= STEP_AT);

        // The band: the 10th and 95th percentile of the 3 s values, -30 and -15 here, 15 LU apart as
        // the meter's range says.
        const curve::CurveSummary s = curve::summarise(c, -1.0);
        QVERIFY(s.range);
        QVERIFY2(std::abs(s.range->low_lufs + 30) < 0.1 && std::abs(s.range->high_lufs + 15) < 0.1,
                 qPrintable(QStringLiteral("%1 %2").arg(s.range->low_lufs).arg(s.range->high_lufs)));
        QVERIFY2(std::abs(s.range->range_lu() - report.loudness->range_lu) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2").arg(s.range->range_lu()).arg(report.loudness->range_lu)));
        QCOMPARE(s.over_count, std::size_t(0));
        QVERIFY(s.loudest && std::abs(s.loudest->lufs + 15) < 0.1);
        QVERIFY(s.quietest && std::abs(s.quietest->lufs + 30) < 0.1);
    }
};

QTEST_GUILESS_MAIN(TestCurveMeter)
#include "test_curve_meter.moc"
