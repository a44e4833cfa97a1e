// What the picture and the words take from a loudness curve, without a window: the column
// reduction, the loudness range's band, the overs, the summary, and the CSV file.

#include "core/curve/curve_columns.h"
#include "core/curve/curve_csv.h"
#include "core/curve/loudness_curve.h"
#include "csv_reader.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace loudwise;
using curve::CurvePoint;

namespace {

constexpr float SILENCE = -std::numeric_limits<float>::infinity();

// `seconds` of one value, appended.
void hold(std::vector<float>& values, double seconds, float value) {
    values.insert(values.end(), std::size_t(std::lround(seconds / curve::CURVE_STEP_SECONDS)), value);
}

}  // namespace

class TestCurve : public QObject {
    Q_OBJECT
private slots:
    // Many values into few columns: every column's extremes are values of its own stretch, the
    // loudest and quietest values survive, a silent stretch stays a gap, and a step stays where it is.
    void reduction_keeps_extremes_gaps_and_steps() {
        std::vector<float> values;
        hold(values, 1800, -30.f);  // 0 to 30 min
        hold(values, 1800, -15.f);  // 30 to 60 min
        hold(values, 600, SILENCE);  // 60 to 70 min
        hold(values, 600, -80.f);    // below the gate: silence too
        hold(values, 6000, -20.f);   // 80 to 180 min: 108,000 values in all
        values[54321] = -3.f;       // one loud value and one quiet one somewhere
        values[77777] = -60.f;
        QCOMPARE(values.size(), std::size_t(108000));
        const int columns = 900;  // 120 values a column
        const std::vector<CurvePoint> points = curve::reduce_to_columns(values, columns);
        QCOMPARE(points.size(), std::size_t(columns));
        float loudest = -1000, quietest = 1000;
        for (int c = 0; c < columns; ++c) {
            const CurvePoint& p = points[std::size_t(c)];
            QCOMPARE(p.column, c + 0.5);
            const double minute = (c + 0.5) / columns * 180.0;
            if (minute > 60 && minute < 80) {
                QVERIFY2(p.gap(), qPrintable(QString::number(minute)));
                continue;
            }
            QVERIFY(!p.gap());
            loudest = std::max(loudest, p.high);
            quietest = std::min(quietest, p.low);
        }
        QCOMPARE(loudest, -3.f);
        QCOMPARE(quietest, -60.f);
        // The step at 30 min lies on a column border (column 150): -30 left of it, -15 right.
        QCOMPARE(points[149].high, -30.f);
        QCOMPARE(points[150].low, -15.f);
    }

    // Fewer values than columns: one point per value, at its moment, gaps kept.
    void reduction_of_a_short_curve() {
        const std::vector<float> values{-20.f, SILENCE, -22.f, -24.f};
        const auto points = curve::reduce_to_columns(values, 400);
        QCOMPARE(points.size(), std::size_t(4));
        QCOMPARE(points[0].column, 100.0);
        QCOMPARE(points[3].column, 400.0);  // the last moment is the right edge
        QVERIFY(points[1].gap());
        QCOMPARE(points[2].low, -22.f);
        QVERIFY(curve::reduce_to_columns({}, 400).empty());
    }

    // The band's edges are the 10th and 95th percentile of the short-term values above the absolute
    // gate and 20 LU below their mean power.
    void range_band_data() {
        QTest::addColumn<std::vector<float>>("short_term");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        std::vector<float> two_levels;
        hold(two_levels, 20, -20.f);
        hold(two_levels, 20, -30.f);
        QTest::newRow("two levels 10 LU apart") << two_levels << -30.0 << -20.0;
        std::vector<float> quiet_intro;
        hold(quiet_intro, 30, -50.f);  // more than 20 LU below the rest: out
        hold(quiet_intro, 60, -20.f);
        hold(quiet_intro, 60, -25.f);
        QTest::newRow("a quiet intro under the relative gate") << quiet_intro << -25.0 << -20.0;
        std::vector<float> ramp;  // -40 ... -20.2 in steps of 0.2, silence between
        for (int i = 0; i < 100; ++i) {
            ramp.push_back(-40.f + 0.2f * float(i));
            ramp.push_back(SILENCE);
        }
        // 100 gated values: the 10th percentile is index round(99 * 0.10) = 10, the 95th index 94.
        QTest::newRow("percentiles of a ramp") << ramp << -38.0 << -21.2;
    }
    void range_band() {
        QFETCH(std::vector<float>, short_term);
        const auto band = curve::loudness_range_band(short_term);
        QVERIFY(band);
        QFETCH(double, low);
        QFETCH(double, high);
        QVERIFY2(std::abs(band->low_lufs - low) < 1e-4, qPrintable(QString::number(band->low_lufs)));
        QVERIFY2(std::abs(band->high_lufs - high) < 1e-4, qPrintable(QString::number(band->high_lufs)));
    }

    void range_band_of_silence() {
        std::vector<float> silent;
        hold(silent, 10, SILENCE);
        hold(silent, 10, -75.f);
        QVERIFY(!curve::loudness_range_band(silent));
        QVERIFY(!curve::loudness_range_band({}));
    }

    // An over is a stretch above the ceiling; touching the ceiling is none, silence is none.
    void overs_are_stretches_above_the_ceiling() {
        const std::vector<float> peaks{-3.f, -0.5f, -0.2f, -1.f, -1.f, SILENCE, 0.4f, -6.f, -0.9f};
        const auto found = curve::overs(peaks, -1.0);
        QCOMPARE(found.size(), std::size_t(3));
        QCOMPARE(found[0].first, std::size_t(1));
        QCOMPARE(found[0].last, std::size_t(2));
        QCOMPARE(found[0].peak_dbtp, -0.2f);
        QCOMPARE(found[1].first, std::size_t(6));
        QCOMPARE(found[2].first, std::size_t(8));
        QVERIFY(curve::overs(peaks, 0.5).empty());
    }

    // The loudest and quietest 3 s with their times; silence is no quiet passage, and the first 3 s,
    // whose window reaches back before the start, are neither.
    void summary_names_the_passages() {
        curve::LoudnessCurve c;
        hold(c.short_term_lufs, 2.5, -60.f);  // the window filling up
        hold(c.short_term_lufs, 7.5, -36.f);  // a quiet intro to 10 s
        hold(c.short_term_lufs, 5, SILENCE);
        hold(c.short_term_lufs, 20, -14.f);
        c.short_term_lufs[250] = -9.5f;  // the loudest, at 25.1 s
        c.momentary_lufs = c.short_term_lufs;
        c.true_peak_dbtp.assign(c.size(), -3.f);
        c.true_peak_dbtp[100] = c.true_peak_dbtp[300] = c.true_peak_dbtp[301] = -0.5f;
        const curve::CurveSummary s = curve::summarise(c, -1.0);
        QVERIFY(s.loudest && s.quietest && s.range);
        QCOMPARE(s.loudest->lufs, -9.5);
        QCOMPARE(s.loudest->to_seconds, 25.1);
        QCOMPARE(s.loudest->from_seconds, 22.1);
        QCOMPARE(s.quietest->lufs, -36.0);
        QCOMPARE(s.quietest->to_seconds, 3.0);
        QCOMPARE(s.over_count, std::size_t(2));

        curve::LoudnessCurve silent;
        hold(silent.short_term_lufs, 10, SILENCE);
        const auto none = curve::summarise(silent, -1.0);
        QVERIFY(!none.loudest && !none.quietest && !none.range);
    }

    void index_at_the_nearest_moment() {
        QCOMPARE(curve::index_at(0.0, 50), std::size_t(0));
        QCOMPARE(curve::index_at(0.14, 50), std::size_t(0));
        QCOMPARE(curve::index_at(0.16, 50), std::size_t(1));
        QCOMPARE(curve::index_at(2.0, 50), std::size_t(19));
        QCOMPARE(curve::index_at(99.0, 50), std::size_t(49));
        QCOMPARE(curve::index_at(1.0, 0), std::size_t(0));
    }

    // Written under a locale with a decimal comma and read back: points, the header, a record every
    // 100 ms, empty fields below the gate and for digital silence.
    void csv_reads_back() {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        curve::LoudnessCurve c;
        c.momentary_lufs = {SILENCE, -23.456f, -80.f, -12.f};
        c.short_term_lufs = {SILENCE, -24.f, -24.5f, -13.25f};
        c.true_peak_dbtp = {SILENCE, -3.21f, -70.5f, 0.5f};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("curve.csv"));
        QString error;
        QVERIFY2(curve::write_curve_csv(path, c, &error), qPrintable(error));
        QLocale::setDefault(previous);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> records = testing::parse_csv(file.readAll());
        const QList<QStringList> expected = {
            {"time_s", "momentary_lufs", "short_term_lufs", "true_peak_dbtp"},
            {"0.1", "", "", ""},
            {"0.2", "-23.46", "-24.00", "-3.21"},
            {"0.3", "", "-24.50", "-70.50"},
            {"0.4", "-12.00", "-13.25", "0.50"},
        };
        QCOMPARE(records, expected);
        // A folder that is not there: no file, and the reason.
        QVERIFY(!curve::write_curve_csv(dir.filePath(QStringLiteral("missing/curve.csv")), c, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCurve)
#include "test_curve.moc"
