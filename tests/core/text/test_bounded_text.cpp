// Text from outside held in bounded memory, and where it is cut for the places that lay it out.

#include "core/loudness/analysis_result.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/text/bounded_text.h"
#include "core/tools/line_splitter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace loudwise;

class TestBoundedText : public QObject {
    Q_OBJECT
private slots:
    // Whatever the pieces, the text keeps its head and tail and says how much went between them.
    void head_and_tail_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << QStringList{"abc", "def"} << "abcdef";
        QTest::newRow("exactly head and tail") << QStringList{"abcdefgh"} << "abcdefgh";
        QTest::newRow("one piece too long") << QStringList{"abcdefghij"} << "abcd" + text::gap_marker(2) + "ghij";
        QStringList many;
        for (int i = 0; i < 1000; ++i) many << QString::number(i % 10);
        QTest::newRow("many small pieces") << many << "0123" + text::gap_marker(992) + "6789";
        // A surrogate pair is never cut in two.
        QTest::newRow("pair at the head's end") << QStringList{u"abc\U0001F600defghij"_qs}
                                                << u"abc"_qs + text::gap_marker(5) + u"ghij"_qs;
    }
    void head_and_tail() {
        QFETCH(QStringList, pieces);
        text::BoundedText bounded(4, 4);
        for (const QString& piece : pieces) bounded.append(piece);
        QTEST(bounded.text(), "expected");
    }

    void clipping_for_layout() {
        QCOMPARE(text::clip_line(QStringLiteral("short"), 10), QStringLiteral("short"));
        QCOMPARE(text::clip_line(QString(20, u'x'), 10), QString(9, u'x') + QChar(0x2026));
        QCOMPARE(text::clip_lines(QStringLiteral("a\nbbbbbb\nc\nd"), 3, 3), u"a\nbb\u2026\nc\n\u2026"_qs);
        QCOMPARE(text::clip_lines(QStringLiteral("a\n\nb"), 3, 3), QStringLiteral("a\n\nb"));
    }

    // An endless line comes out in pieces no longer than the limit, never inside a UTF-8 sequence.
    void long_lines_come_in_pieces() {
        tools::LineSplitter splitter(16);
        QByteArrayList pieces;
        const QByteArray euro("\xe2\x82\xac");  // three bytes
        for (int i = 0; i < 100; ++i) pieces += splitter.feed(euro);
        pieces += splitter.feed("\n");
        QByteArray joined;
        for (const QByteArray& piece : pieces) {
            QVERIFY(piece.size() <= 16);
            QVERIFY(piece.size() % 3 == 0);
            joined += piece;
        }
        QCOMPARE(joined, euro.repeated(100));
    }

    // The result search finds the result (or none) whatever braces the output holds. (How fast:
    // bench/text_bench.)
    void result_search_is_bounded() {
        const QString block = QStringLiteral("{\n\"input_i\" : \"-23.0\",\n\"input_tp\" : \"-2.0\",\n"
                                             "\"input_lra\" : \"1.0\"\n}\n");
        for (const QString& output : {block + QString(100000, u'{'), QString(100000, u'{') + block,
                                      (QStringLiteral("{\"input_i\":") + QString(1000, u'{')).repeated(100)}) {
            const auto result = loudness::extract_analysis_result(output);
            if (output.contains(block)) {
                QVERIFY(result);
                QCOMPARE(result->input_i, QStringLiteral("-23.0"));
            }
        }
    }

    // A stem that leaves no room for ".temp" gets a temporary name no longer than the output's.
    void temporary_name_fits_where_the_output_fits() {
        const QString stem = QStringLiteral("/m/") + QString(238, u'a');
        const auto names = loudness::output_names(stem + QStringLiteral(".wav"), QStringLiteral(".wav"),
                                                  tools::PathRule::Posix);
        QCOMPARE(loudness::base_name(names.output_file).toUtf8().size(), 253);
        QVERIFY(loudness::base_name(names.temporary_output_file).size() <=
                loudness::base_name(names.output_file).size());
        QVERIFY(names.temporary_output_file != names.output_file);
        QCOMPARE(names.temporary_output_file, stem + QStringLiteral("-Norm.temp.wav"));
        // Counted in bytes: 120 two-byte letters are 240 bytes.
        const auto wide = loudness::output_names(QStringLiteral("/m/") + QString(120, QChar(0xe9)) + ".wav",
                                                 QStringLiteral(".wav"), tools::PathRule::Posix);
        QVERIFY(wide.temporary_output_file.endsWith(QStringLiteral("-Norm.temp.wav")));
        // The usual name where it fits.
        QVERIFY(loudness::output_names(QStringLiteral("/m/a.wav"), QStringLiteral(".wav"))
                    .temporary_output_file.endsWith(QStringLiteral("-Normalized.temp.wav")));
    }

    void replaced_output_keeps_its_permissions() {
#ifdef Q_OS_WIN
        QSKIP("Windows does not let a rename replace a read-only file");
#endif
        QTemporaryDir dir;
        const QString old_path = dir.filePath(QStringLiteral("out.wav"));
        const QString new_path = dir.filePath(QStringLiteral("out.temp.wav"));
        for (const QString& path : {old_path, new_path}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(path.toUtf8());
        }
        const auto read_only = QFile::ReadOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(old_path, read_only));
        // The "User" flags say what this user may do (root may write anything): not compared.
        const QFileDevice::Permissions file_bits(0x7077);
        QString error;
        QVERIFY2(loudness::replace_file(new_path, old_path, &error), qPrintable(error));
        QCOMPARE(QFile::permissions(old_path) & file_bits, read_only);
        QFile replaced(old_path);
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QCOMPARE(replaced.readAll(), new_path.toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestBoundedText)
#include "test_bounded_text.moc"
