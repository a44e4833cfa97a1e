// The batch rows' curves stay within their bound: the rows that ended last keep theirs.

#include "core/batch/row_curves.h"

#include <QtTest>

using namespace loudwise;

namespace {

std::shared_ptr<const curve::CurveSet> curves_of(std::size_t values) {
    auto c = std::make_shared<curve::LoudnessCurve>();
    c->short_term_lufs.assign(values, -20.f);
    c->momentary_lufs.assign(values, -20.f);
    c->true_peak_dbtp.assign(values, -6.f);
    auto set = std::make_shared<curve::CurveSet>();
    set->input.curve = c;
    return set;
}

}  // namespace

class TestRowCurves : public QObject {
    Q_OBJECT
private slots:
    void newest_rows_keep_their_curves_within_the_bound() {
        batch::BatchList list;
        list.add({"/a.wav", "/b.wav", "/c.wav", "/d.wav"});
        const auto id = [&](int i) { return list.at(i).id; };
        batch::RowCurves kept(100);
        const auto row_of = [&list](quint64 row) -> batch::BatchRow* {
            const int at = list.index_of(row);
            return at < 0 ? nullptr : &list.at(at);
        };
        kept.keep(id(0), curves_of(40), row_of);
        kept.keep(id(1), curves_of(40), row_of);
        QVERIFY(list.at(0).curves && list.at(1).curves);
        kept.keep(id(2), curves_of(40), row_of);  // 120: the oldest gives way
        QVERIFY(!list.at(0).curves && list.at(1).curves && list.at(2).curves);
        QCOMPARE(kept.points(), std::size_t(80));

        // A row that runs again is counted once, and is the newest now.
        kept.keep(id(1), curves_of(50), row_of);
        QCOMPARE(kept.points(), std::size_t(90));
        kept.keep(id(3), curves_of(30), row_of);  // 120: row 2 (oldest now) gives way, not row 1
        QVERIFY(!list.at(2).curves && list.at(1).curves && list.at(3).curves);
        QCOMPARE(kept.points(), std::size_t(80));

        // A removed row only leaves the count; one row alone above the bound keeps its curves.
        list.remove_ids({id(1)});
        kept.keep(list.at(0).id, curves_of(500), row_of);
        QVERIFY(list.at(0).curves);
        QVERIFY(!list.at(2).curves);  // the former row 3
        QCOMPARE(kept.points(), std::size_t(500));
    }
};

QTEST_GUILESS_MAIN(TestRowCurves)
#include "test_row_curves.moc"
