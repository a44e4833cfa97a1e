// The meter against the standard's own signals (EBU Tech 3341 and 3342, generated here from their
// definitions) and against a second meter (libebur128) on programme-like material: one table of
// cases, each printing what it expected, what the meter read and what libebur128 read. Then the
// pieces a reading must not depend on: how the audio is cut into pieces, how many threads share
// the channels, which filter path the processor takes.

#include "core/meter/channel_layout.h"
#include "core/meter/k_weighting.h"
#include "core/meter/meter.h"
#include "core/meter/true_peak.h"
#include "reference_meter.h"
#include "test_signals.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

using namespace loudwise;
using testing::Signal;

namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
bool given(double v) { return !std::isnan(v); }

struct Expect {
    double i = NONE;         // integrated loudness, within 0.1 LU (Tech 3341)
    double lra = NONE;       // loudness range, within 1 LU (Tech 3342)
    double tp = NONE;        // true peak, within -0.4 / +0.2 dB (Tech 3341)
    double m_steady = NONE;  // every whole momentary value, within 0.1 LU
    double s_steady = NONE;  // every whole short-term value, within 0.1 LU
    double m_max = NONE;     // the largest momentary value, within 0.1 LU
    double s_max = NONE;     // the largest short-term value, within 0.1 LU
};

struct Case {
    QString name;
    QString layout;
    std::function<Signal()> make;
    Expect expect;
    // Whether the true peak must match libebur128's. Its interpolator is not the standard's: on
    // tones built to peak between the samples, and on a 1 kHz tone at 8 and 11.025 kHz (which the
    // standard's filter reads up to 0.22 dB high, its ripple at 0.09 of the rate, within the
    // standard's +0.2 dB), the two differ by design; there its value is shown, not compared.
    bool compare_peak = true;
};

struct Segment {
    double seconds;
    double dbfs;  // a 1 kHz sine's peak in every channel
};

Signal sines(const QList<Segment>& segments, int rate = 48000, int channels = 2) {
    Signal s;
    s.rate = rate;
    s.channels = channels;
    for (const Segment& g : segments) append_sine(s, g.seconds, 1000.0, g.dbfs);
    return s;
}

// BS.1770's gating over steady segments of a sine in two channels (each reads its peak level).
double gated_model(const QList<Segment>& segments) {
    double total = 0;
    for (const Segment& g : segments) total += g.seconds;
    std::vector<double> blocks;
    for (double start = 0; start + 0.4 <= total + 1e-9; start += 0.1) {
        double power = 0, at = 0;
        for (const Segment& g : segments) {
            const double overlap = std::max(0.0, std::min(at + g.seconds, start + 0.4) - std::max(at, start));
            power += overlap / 0.4 * std::pow(10.0, g.dbfs / 10.0);
            at += g.seconds;
        }
        blocks.push_back(power);
    }
    auto mean_above = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (const double p : blocks)
            if (10 * std::log10(p) > gate) sum += p, ++n;
        return 10 * std::log10(sum / n);
    };
    return mean_above(mean_above(-70.0) - 10.0);
}

// A sine at a fraction of the rate with a starting phase, faded in and out over 50 ms: the
// true-peak cases are about a steady sine's peaks between the samples, and a sine that starts at
// full level is a step that any interpolator rings on.
Signal peak_sine(int rate, double fraction_of_rate, double phase_degrees, double dbfs) {
    Signal s;
    s.rate = rate;
    append_sine(s, 2.0, rate * fraction_of_rate, dbfs, phase_degrees * std::numbers::pi / 180.0);
    const std::size_t fade = std::size_t(0.05 * rate);
    for (std::size_t i = 0; i < fade; ++i) {
        const float g = float(0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(fade)));
        for (int c = 0; c < 2; ++c) {
            s.samples[i * 2 + std::size_t(c)] *= g;
            s.samples[(s.frames() - 1 - i) * 2 + std::size_t(c)] *= g;
        }
    }
    return s;
}

std::vector<double> weights_of(const QString& layout) {
    const auto parsed = meter::parse_channel_layout(layout);
    return parsed ? meter::channel_weights(*parsed) : std::vector<double>();
}

meter::MeterReading measure(const Signal& s, const std::vector<double>& weights, int threads = 0,
                            std::size_t piece = 0) {
    meter::LoudnessMeter m(s.rate, weights, threads);
    const std::size_t frames = s.frames();
    if (piece == 0) piece = frames;
    for (std::size_t at = 0; at < frames; at += piece)
        m.add(s.samples.data() + at * std::size_t(s.channels), std::min(piece, frames - at));
    return m.finish();
}

QList<Case> cases() {
    QList<Case> c;
    auto seg = [](QList<Segment> s) { return [s] { return sines(s); }; };
    auto at_rate = [](QList<Segment> s, int rate) { return [s, rate] { return sines(s, rate); }; };
    // EBU Tech 3341: 7, 8 and 20 to 23 are recordings, not signals one can make from a definition.
    c << Case{"3341 case 1", "stereo", seg({{20, -23}}), {.i = -23, .m_steady = -23, .s_steady = -23}};
    c << Case{"3341 case 2", "stereo", seg({{20, -33}}), {.i = -33, .m_steady = -33, .s_steady = -33}};
    c << Case{"3341 case 3", "stereo", seg({{10, -36}, {60, -23}, {10, -36}}), {.i = -23}};
    c << Case{"3341 case 4", "stereo", seg({{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}), {.i = -23}};
    c << Case{"3341 case 5", "stereo", seg({{20, -26}, {20.1, -20}, {20, -26}}), {.i = -23}};
    c << Case{"3341 case 6 (5.0)", "5.0",
              [] {
                  Signal s;
                  s.channels = 5;
                  append_sine(s, 20, 1000, {-28, -28, -24, -30, -30});
                  return s;
              },
              {.i = -23}};
    c << Case{"3341 case 9", "stereo",
              [] {
                  QList<Segment> s;
                  for (int k = 0; k < 5; ++k) s << Segment{1.34, -20} << Segment{1.66, -30};
                  return sines(s);
              },
              {.s_steady = -23}};
    // 10, 11, 13 and 14 as generated here: tone bursts whose loudest window is the burst itself, a
    // 3 s burst off the 100 ms grid by up to half a step, a 400 ms burst on it.
    c << Case{"3341 case 10 (3 s burst, 50 ms off the grid)", "stereo", seg({{1.05, testing::SILENT}, {3, -23}, {1, testing::SILENT}}),
              {.s_max = -23}};
    c << Case{"3341 case 11 (3 s burst at -38)", "stereo", seg({{1.02, testing::SILENT}, {3, -38}, {1, testing::SILENT}}),
              {.s_max = -38}};
    c << Case{"3341 case 12", "stereo",
              [] {
                  QList<Segment> s;
                  for (int k = 0; k < 25; ++k) s << Segment{0.18, -20} << Segment{0.22, -30};
                  return sines(s);
              },
              {.m_steady = -23}};
    c << Case{"3341 case 13 (400 ms burst)", "stereo", seg({{1, testing::SILENT}, {0.4, -23}, {1, testing::SILENT}}),
              {.m_max = -23}};
    c << Case{"3341 case 14 (400 ms burst at -19)", "stereo", seg({{2, testing::SILENT}, {0.4, -19}, {1, testing::SILENT}}),
              {.m_max = -19}};
    c << Case{"3341 case 15", "stereo", [] { return peak_sine(48000, 0.25, 0, -6); }, {.tp = -6}, false};
    c << Case{"3341 case 16", "stereo", [] { return peak_sine(48000, 0.25, 45, -6); }, {.tp = -6}, false};
    c << Case{"3341 case 17", "stereo", [] { return peak_sine(48000, 1.0 / 6, 60, -6); }, {.tp = -6}, false};
    c << Case{"3341 case 18", "stereo", [] { return peak_sine(48000, 0.125, 67.5, -6); }, {.tp = -6}, false};
    c << Case{"3341 case 19", "stereo", [] { return peak_sine(48000, 0.25, 45, 3); }, {.tp = 3}, false};
    // EBU Tech 3342: 5 and 6 are recordings.
    c << Case{"3342 case 1", "stereo", seg({{20, -20}, {20, -30}}), {.lra = 10}};
    c << Case{"3342 case 2", "stereo", seg({{20, -20}, {20, -15}}), {.lra = 5}};
    c << Case{"3342 case 3", "stereo", seg({{20, -40}, {20, -20}}), {.lra = 20}};
    c << Case{"3342 case 4", "stereo", seg({{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}), {.lra = 15}};
    // Each sample counts once, the last ones too.
    const QList<Segment> tail = {{27, -26}, {3, -16}};
    c << Case{"loud tail (last 3 s 10 dB up)", "stereo", seg(tail), {.i = gated_model(tail)}};
    c << Case{"5.1 with a loud LFE", "5.1",
              [] {
                  Signal s;
                  s.channels = 6;
                  append_sine(s, 20, 1000, {-28, -28, -24, testing::SILENT, -30, -30});
                  Signal lfe;
                  lfe.channels = 6;
                  append_sine(lfe, 20, 60, {testing::SILENT, testing::SILENT, testing::SILENT, 0, testing::SILENT, testing::SILENT});
                  for (std::size_t i = 0; i < s.samples.size(); ++i) s.samples[i] += lfe.samples[i];
                  return s;
              },
              {.i = -23, .tp = 0}};
    c << Case{"mono (one channel, not a pair)", "mono", [] { return sines({{20, -20}}, 48000, 1); },
              {.i = -20 - 10 * std::log10(2.0)}};
    for (const int rate : {8000, 11025, 44100, 96000, 192000})
        c << Case{QStringLiteral("3341 case 1 at %1 Hz").arg(rate), "stereo", at_rate({{20, -23}}, rate),
                  {.i = -23, .m_steady = -23, .s_steady = -23}, rate >= 44100};
    for (const int rate : {44100, 96000, 192000})
        c << Case{QStringLiteral("3341 case 16 at %1 Hz").arg(rate), "stereo", [rate] { return peak_sine(rate, 0.25, 45, -6); },
                  {.tp = -6}, false};
    // Programme-like material, against libebur128 alone.
    c << Case{"pink noise", "stereo", [] { return testing::pink_noise(48000, 2, 30, -23, 1); }, {}};
    c << Case{"music-like", "stereo", [] { return testing::music_like(48000, 2, 60, 2); }, {}};
    c << Case{"speech-like", "stereo", [] { return testing::speech_like(48000, 2, 40, 3); }, {}};
    c << Case{"speech-like, mono, 44.1 kHz", "mono", [] { return testing::speech_like(44100, 1, 40, 4); }, {}};
    c << Case{"speech-like, 8 kHz", "mono", [] { return testing::speech_like(8000, 1, 40, 5); }, {}};
    c << Case{"music-like, 44.1 kHz", "stereo", [] { return testing::music_like(44100, 2, 40, 6); }, {}};
    c << Case{"music-like, 96 kHz", "stereo", [] { return testing::music_like(96000, 2, 30, 7); }, {}};
    c << Case{"music-like, 192 kHz", "stereo", [] { return testing::music_like(192000, 2, 20, 8); }, {}};
    c << Case{"film mix, 5.1 with a loud LFE", "5.1", [] { return testing::film_5_1(48000, 40, 9); }, {}};
    c << Case{"music-like with a loud tail", "stereo",
              [] {
                  Signal quiet = testing::music_like(48000, 2, 27, 10);
                  testing::scale(quiet, -10);
                  return testing::joined(quiet, testing::music_like(48000, 2, 3, 11));
              },
              {}};
    return c;
}

QString text(double v) {
    if (std::isnan(v)) return QStringLiteral("-");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-inf") : QStringLiteral("+inf");
    return QString::number(v, 'f', 2);
}

// libebur128 takes its loudness range from a short-term value every second from 3 s on, where the
// meter takes every 100 ms; on libebur128's own grid the meter's short-term values give its range.
double range_on_a_one_second_grid(const curve::LoudnessCurve& curves) {
    std::vector<float> values;
    for (std::size_t k = curve::LoudnessCurve::FIRST_WHOLE_SHORT_TERM; k < curves.whole_points; k += 10)
        values.push_back(curves.short_term_lufs[k]);
    const auto band = curve::loudness_range_band(values);
    return band ? band->range_lu() : 0.0;
}

// The largest difference of two curves over the whole windows where both are above the gate.
double curve_difference(const std::vector<float>& ours, const std::vector<double>& theirs, std::size_t first,
                        std::size_t whole) {
    double worst = 0;
    for (std::size_t i = first; i < std::min(whole, theirs.size()); ++i)
        if (ours[i] > -70 && theirs[i] > -70) worst = std::max(worst, std::abs(double(ours[i]) - theirs[i]));
    return worst;
}

}  // namespace

class TestMeter : public QObject {
    Q_OBJECT
private slots:
    // Computed from the rate, the stages at 48 kHz are the standard's published table.
    void k_filter_at_48_khz_is_the_standard_table() {
        const meter::KFilter f = meter::k_filter(48000);
        const double tolerance = 1e-9;
        QVERIFY(std::abs(f.shelf.b0 - 1.53512485958697) < tolerance);
        QVERIFY(std::abs(f.shelf.b1 - -2.69169618940638) < tolerance);
        QVERIFY(std::abs(f.shelf.b2 - 1.19839281085285) < tolerance);
        QVERIFY(std::abs(f.shelf.a1 - -1.69065929318241) < tolerance);
        QVERIFY(std::abs(f.shelf.a2 - 0.73248077421585) < tolerance);
        QVERIFY(std::abs(f.high_pass.a1 - -1.99004745483398) < tolerance);
        QVERIFY(std::abs(f.high_pass.a2 - 0.99007225036621) < tolerance);
    }

    void standard_and_second_meter_data() {
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << i;
    }
    void standard_and_second_meter() {
        QFETCH(int, index);
        const Case c = cases()[index];
        const Signal s = c.make();
        const std::vector<double> weights = weights_of(c.layout);
        QCOMPARE(int(weights.size()), s.channels);
        const meter::MeterReading r = measure(s, weights);
        const testing::ReferenceReading ref = testing::reference_reading(s, weights);
        const curve::LoudnessCurve& curves = *r.curves;
        const double i = r.integrated ? r.integrated->lufs : -std::numeric_limits<double>::infinity();
        const double m_diff = ref.available ? curve_difference(curves.momentary_lufs, ref.momentary, 3, curves.whole_points) : NONE;
        const double s_diff = ref.available ? curve_difference(curves.short_term_lufs, ref.short_term, 29, curves.whole_points) : NONE;
        auto oracle = [&](double v) { return ref.available ? text(v) : QStringLiteral("-"); };
        const double coarse_range = range_on_a_one_second_grid(curves);
        qInfo("%s: I %s (expected %s, libebur128 %s); LRA %s (expected %s; on libebur128's 1 s grid %s, libebur128 %s); "
              "TP %s (expected %s, libebur128 %s); M and S curves off libebur128 by at most %s and %s LU",
              qPrintable(c.name), qPrintable(text(i)), qPrintable(text(c.expect.i)),
              qPrintable(oracle(ref.integrated_lufs)), qPrintable(text(r.range_lu)), qPrintable(text(c.expect.lra)),
              qPrintable(text(coarse_range)), qPrintable(oracle(ref.range_lu)), qPrintable(text(r.true_peak_dbtp)),
              qPrintable(text(c.expect.tp)), qPrintable(oracle(ref.true_peak_dbtp)), qPrintable(text(m_diff)),
              qPrintable(text(s_diff)));

        const Expect& e = c.expect;
        if (given(e.i)) QVERIFY2(std::abs(i - e.i) <= 0.1, "integrated loudness off the standard");
        if (given(e.lra)) QVERIFY2(std::abs(r.range_lu - e.lra) <= 1.0, "loudness range off the standard");
        if (given(e.tp))
            QVERIFY2(r.true_peak_dbtp >= e.tp - 0.4 && r.true_peak_dbtp <= e.tp + 0.2, "true peak off the standard");
        auto steady = [&](const std::vector<float>& curve, std::size_t first, double expected) {
            for (std::size_t k = first; k < curves.whole_points; ++k)
                if (std::abs(curve[k] - expected) > 0.1) return false;
            return curves.whole_points > first;
        };
        if (given(e.m_steady)) QVERIFY2(steady(curves.momentary_lufs, 3, e.m_steady), "momentary loudness not steady");
        if (given(e.s_steady)) QVERIFY2(steady(curves.short_term_lufs, 29, e.s_steady), "short-term loudness not steady");
        auto max_of = [](const std::vector<float>& curve) { return double(*std::max_element(curve.begin(), curve.end())); };
        if (given(e.m_max)) QVERIFY2(std::abs(max_of(curves.momentary_lufs) - e.m_max) <= 0.1, "momentary maximum off");
        if (given(e.s_max)) QVERIFY2(std::abs(max_of(curves.short_term_lufs) - e.s_max) <= 0.1, "short-term maximum off");

        // Every sample is in one point, and the curve's peaks are the file's.
        QCOMPARE(curves.size(), std::size_t(std::ceil(s.seconds() * 10 - 1e-9)));
        QCOMPARE(double(*std::max_element(curves.true_peak_dbtp.begin(), curves.true_peak_dbtp.end())), r.true_peak_dbtp);

        if (!ref.available) return;
        QVERIFY2(std::abs(i - ref.integrated_lufs) <= 0.02, "integrated loudness off libebur128");
        QVERIFY2(std::abs(coarse_range - ref.range_lu) <= 0.02, "loudness range off libebur128");
        if (c.compare_peak) QVERIFY2(std::abs(r.true_peak_dbtp - ref.true_peak_dbtp) <= 0.05, "true peak off libebur128");
        QVERIFY2(m_diff <= 0.02 && s_diff <= 0.02, "curves off libebur128");
    }

    // Cut into pieces of any size, shared among any number of threads: the same reading.
    void pieces_and_threads_give_the_same_reading() {
        const Signal s = testing::joined(testing::film_5_1(44100, 7.05, 21), testing::film_5_1(44100, 0.73, 22));
        const std::vector<double> weights = weights_of(QStringLiteral("5.1"));
        const meter::MeterReading whole = measure(s, weights, 1);
        for (const auto& [threads, piece] : {std::pair{6, 1}, {3, 4095}, {2, 44100}, {0, 100000}}) {
            const meter::MeterReading r = measure(s, weights, threads, std::size_t(piece));
            QCOMPARE(r.integrated->lufs, whole.integrated->lufs);
            QCOMPARE(r.range_lu, whole.range_lu);
            QCOMPARE(r.true_peak_dbtp, whole.true_peak_dbtp);
            QCOMPARE(r.curves->momentary_lufs, whole.curves->momentary_lufs);
            QCOMPARE(r.curves->true_peak_dbtp, whole.curves->true_peak_dbtp);
        }
        QCOMPARE(whole.curves->size(), std::size_t(78));
        QCOMPARE(whole.curves->whole_points, std::size_t(77));
        QCOMPARE(whole.duration_seconds, double(s.frames()) / 44100);
    }

    // Nothing measurable: no audio at all, less than one 400 ms block, digital silence, a tone
    // below the absolute gate. The true peak is there all the same, but for no audio or silence.
    void nothing_to_gate_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("dbfs");
        QTest::newRow("no audio") << 0.0 << -20.0;
        QTest::newRow("390 ms") << 0.39 << -20.0;
        QTest::newRow("digital silence") << 5.0 << testing::SILENT;
        QTest::newRow("-75 dBFS") << 5.0 << -75.0;
    }
    void nothing_to_gate() {
        QFETCH(double, seconds);
        QFETCH(double, dbfs);
        Signal s;
        append_sine(s, seconds, 1000, dbfs);
        const meter::MeterReading r = measure(s, {1, 1});
        QVERIFY(!r.integrated);
        QCOMPARE(r.range_lu, 0.0);
        if (seconds == 0 || dbfs == testing::SILENT)
            QVERIFY(std::isinf(r.true_peak_dbtp) && r.true_peak_dbtp < 0);
        else
            QVERIFY(std::abs(r.true_peak_dbtp - dbfs) < 0.1);
        QCOMPARE(r.curves->size(), std::size_t(std::ceil(seconds * 10)));
    }

    // The vector paths compute what the plain ones do, for one channel and an interleaved pair, at
    // every length and factor (the vector paths handle the last few frames apart), on noise and on
    // clicks over quiet noise (where the vector paths leave out most of the filtering).
    void filter_paths_agree_data() {
        QTest::addColumn<bool>("clicks");
        QTest::newRow("noise") << false;
        QTest::newRow("clicks over quiet noise") << true;
    }
    void filter_paths_agree() {
        QFETCH(bool, clicks);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<float> x(2 * (4096 + meter::TRUE_PEAK_HISTORY));
        for (float& v : x) v = clicks ? 0.01f * unit(random) : unit(random);
        if (clicks) x[1000] = 0.9f, x[1001] = -0.7f, x[6001] = 0.5f;
        const meter::KFilter k = meter::k_filter(44100);
        for (const meter::FilterPath path : meter::filter_paths())
            for (const int channels : {1, 2})
                for (const std::size_t frames : {std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(7),
                                                 std::size_t(9), std::size_t(4085)}) {
                    const QString where = QStringLiteral("%1, %2 channel(s), %3 frames")
                                              .arg(QLatin1String(meter::filter_path_name(path)))
                                              .arg(channels)
                                              .arg(frames);
                    const float* at = x.data() + meter::TRUE_PEAK_HISTORY * std::size_t(channels);
                    for (const int factor : {4, 2, 1}) {
                        float fast[2], plain[2];
                        meter::true_peaks(at, frames, channels, factor, fast, path);
                        meter::true_peaks(at, frames, channels, factor, plain, meter::FilterPath::Plain);
                        for (int c = 0; c < channels; ++c)
                            QVERIFY2(std::abs(fast[c] - plain[c]) <= 1e-6f * plain[c],
                                     qPrintable(where + QStringLiteral(", factor %1: %2, plainly %3")
                                                            .arg(factor)
                                                            .arg(fast[c])
                                                            .arg(plain[c])));
                    }
                    meter::KWeighting fast(k, channels), slow(k, channels);
                    double e_fast[2], e_slow[2];
                    for (int round = 0; round < 2; ++round) {  // the second goes on from the first's state
                        fast.energy(at, frames, e_fast, path);
                        slow.energy(at, frames, e_slow, meter::FilterPath::Plain);
                        for (int c = 0; c < channels; ++c)
                            QVERIFY2(std::abs(e_fast[c] - e_slow[c]) <= 1e-9 * e_slow[c], qPrintable(where));
                    }
                }
        qInfo("filter path: %s", meter::filter_path_name(meter::best_filter_path()));
    }

    void layouts_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QList<double>>("weights");  // empty: not a layout
        QTest::newRow("mono") << "mono" << QList<double>{1};
        QTest::newRow("stereo") << "stereo" << QList<double>{1, 1};
        QTest::newRow("5.1: back pair is the surrounds") << "5.1" << QList<double>{1, 1, 1, 0, 1.41, 1.41};
        QTest::newRow("5.1(side)") << "5.1(side)" << QList<double>{1, 1, 1, 0, 1.41, 1.41};
        QTest::newRow("7.1: back pair beside a side pair") << "7.1" << QList<double>{1, 1, 1, 0, 1, 1, 1.41, 1.41};
        QTest::newRow("named channels") << "3 channels (FL+FR+LFE)" << QList<double>{1, 1, 0};
        QTest::newRow("unnamed channels") << "6 channels" << QList<double>{1, 1, 1, 1, 1, 1};
        QTest::newRow("one unnamed channel") << "1 channel" << QList<double>{1};
        QTest::newRow("names do not match the count") << "2 channels (FL+FR+LFE)" << QList<double>{};
        QTest::newRow("not a layout") << "flt" << QList<double>{};
    }
    void layouts() {
        QFETCH(QString, layout);
        QFETCH(QList<double>, weights);
        const auto parsed = meter::parse_channel_layout(layout);
        QCOMPARE(parsed.has_value(), !weights.isEmpty());
        if (!parsed) return;
        const std::vector<double> got = meter::channel_weights(*parsed);
        QCOMPARE(QList<double>(got.begin(), got.end()), weights);
    }
};

QTEST_GUILESS_MAIN(TestMeter)
#include "test_meter.moc"
