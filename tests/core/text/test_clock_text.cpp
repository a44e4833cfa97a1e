// Times on the clock: minutes and seconds, hours from an hour on, tenths when asked.

#include "core/text/clock_text.h"

#include <QtTest>

using namespace loudwise;
using text::ClockForm;

class TestClockText : public QObject {
    Q_OBJECT
private slots:
    void clock_text_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        const int ms = int(ClockForm::MinutesSeconds), hms = int(ClockForm::HoursMinutesSeconds);
        QTest::newRow("start") << 0.0 << ms << 0 << "0:00";
        QTest::newRow("seconds") << 7.4 << ms << 0 << "0:07";
        QTest::newRow("minutes") << 83.0 << ms << 0 << "1:23";
        QTest::newRow("past an hour without hours") << 3725.0 << ms << 0 << "62:05";
        QTest::newRow("hours") << 3725.0 << hms << 0 << "1:02:05";
        QTest::newRow("hours form early") << 65.0 << hms << 0 << "0:01:05";
        QTest::newRow("tenths") << 83.44 << ms << 1 << "1:23.4";
        QTest::newRow("tenths carry into the minute") << 59.96 << ms << 1 << "1:00.0";
        QTest::newRow("negative") << -3.0 << ms << 1 << "0:00.0";
    }
    void clock_text() {
        QFETCH(double, seconds);
        QFETCH(int, form);
        QFETCH(int, decimals);
        QTEST(text::clock_text(seconds, ClockForm(form), decimals), "expected");
    }

    void form_follows_the_length() {
        QCOMPARE(text::clock_form_for(3599.0), ClockForm::MinutesSeconds);
        QCOMPARE(text::clock_form_for(3600.0), ClockForm::HoursMinutesSeconds);
        QCOMPARE(text::clock_form_for(3.0 * 3600), ClockForm::HoursMinutesSeconds);
    }
};

QTEST_GUILESS_MAIN(TestClockText)
#include "test_clock_text.moc"
