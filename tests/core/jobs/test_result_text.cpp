// What a normalisation says of its result: the values before and after in one line, in each of the
// three languages, and the word about a narrowed range only where the one-pass method narrowed it.

#include "core/i18n/catalogue.h"
#include "core/jobs/result_text.h"
#include "work_dir.h"

#include <QtTest>

using namespace loudwise;
using loudness::GainChoice;

namespace {

loudness::LoudnessValues values(double lufs, double tp, double lra) {
    loudness::LoudnessValues v;
    v.integrated_lufs = lufs;
    v.true_peak_dbtp = tp;
    v.range_lu = lra;
    return v;
}

jobs::JobReport report(GainChoice choice, double gain_db, double in_lra, double out_lra) {
    jobs::JobReport r;
    r.kind = jobs::JobKind::Normalization;
    r.status = jobs::JobStatus::Success;
    r.loudness = values(-27.14, -12.36, in_lra);
    // Rounding, not truncation: -14.05 shows as -14.1 (a -14.04 would be -14.0).
    r.output_loudness = values(-14.05, -1.04, out_lra);
    r.gain = loudness::GainPlan{choice, gain_db, gain_db, 0};
    return r;
}

}  // namespace

class TestResultText : public QObject {
    Q_OBJECT
private slots:
    void before_and_after_in_one_line_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("method");  // a catalogue key
        for (const char* language : {"en_US", "de_DE", "pl_PL"}) {
            QTest::addRow("%s, dynamic", language) << language << int(GainChoice::Dynamic) << "normalization_method_dynamic";
            QTest::addRow("%s, linear", language) << language << int(GainChoice::Linear) << "normalization_method_gain";
            QTest::addRow("%s, limiter", language) << language << int(GainChoice::LimitedGain) << "normalization_method_limiter";
        }
    }
    void before_and_after_in_one_line() {
        QFETCH(QString, language);
        QFETCH(int, choice);
        QFETCH(QString, method);
        auto texts = i18n::read_catalogue_file(testing::source_dir() + QStringLiteral("/lang/") + language + QStringLiteral(".json"));
        QVERIFY(texts);
        i18n::set_catalogue(std::move(*texts));
        const QString line = jobs::before_after_text(report(GainChoice(choice), 13.14, 3.64, 3.26));
        QVERIFY(!line.contains(QLatin1Char('\n')));
        QVERIFY2(!line.contains(QLatin1Char('{')) && !line.contains(QLatin1Char('[')), qPrintable(line));
        for (const char* values : {"-27.1 \u2192 -14.1 LUFS", "-12.4 \u2192 -1.0 dBTP", "3.6 \u2192 3.3 LU"})
            QVERIFY2(line.contains(QString::fromUtf8(values)), qPrintable(line));
        QVERIFY2(line.contains(i18n::get_text(method, {{QStringLiteral("gain"), QStringLiteral("+13.1")}})), qPrintable(line));
        // Nothing to say without what was written.
        jobs::JobReport unwritten = report(GainChoice(choice), 13.14, 3.64, 3.26);
        unwritten.output_loudness.reset();
        QVERIFY(jobs::before_after_text(unwritten).isEmpty());
    }

    void a_narrowed_range_is_told_after_one_pass_only_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<double>("out_lra");
        QTest::addColumn<QString>("narrowed");  // empty: no word
        QTest::newRow("one pass, 21.4 LU narrower") << int(GainChoice::Dynamic) << 2.5 << "21.4";
        QTest::newRow("one pass, 2.1 LU narrower") << int(GainChoice::Dynamic) << 21.8 << "2.1";
        QTest::newRow("one pass, 1.9 LU narrower") << int(GainChoice::Dynamic) << 22.0 << "";
        QTest::newRow("one pass, wider") << int(GainChoice::Dynamic) << 24.5 << "";
        QTest::newRow("two passes with the limiter") << int(GainChoice::LimitedGain) << 2.5 << "";
    }
    void a_narrowed_range_is_told_after_one_pass_only() {
        QFETCH(int, choice);
        QFETCH(double, out_lra);
        QFETCH(QString, narrowed);
        auto texts = i18n::read_catalogue_file(testing::source_dir() + QStringLiteral("/lang/en_US.json"));
        QVERIFY(texts);
        i18n::set_catalogue(std::move(*texts));
        const QString text = jobs::range_narrowed_text(report(GainChoice(choice), 0, 23.9, out_lra), QStringLiteral("Two passes"));
        if (narrowed.isEmpty()) {
            QVERIFY2(text.isEmpty(), qPrintable(text));
        } else {
            QVERIFY2(text.contains(narrowed + QStringLiteral(" LU")) && text.contains(QStringLiteral("\"Two passes\"")), qPrintable(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestResultText)
#include "test_result_text.moc"
