#include "core/tools/line_splitter.h"

#include <QtTest>

using loudwise::tools::decode_tool_line;
using loudwise::tools::LineSplitter;

namespace {

// Everything the splitter gives for a stream cut into these chunks, the final piece included.
QByteArrayList split(const QByteArrayList& chunks) {
    LineSplitter splitter;
    QByteArrayList lines;
    for (const QByteArray& chunk : chunks) lines += splitter.feed(chunk);
    if (auto last = splitter.finish()) lines << *last;
    return lines;
}

}  // namespace

class TestLineSplitter : public QObject {
    Q_OBJECT
private slots:
    // The lines of a stream do not depend on where the chunks end: the stream is fed whole,
    // cut in two at every position, and one byte at a time.
    void any_chunking_gives_the_same_lines_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArrayList>("expected");

        QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArrayList{"a", "b"};
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QByteArrayList{"a", "b"};
        QTest::newRow("CR only, as progress lines")
            << QByteArray("size=1kB\rsize=2kB\rsize=3kB\r") << QByteArrayList{"size=1kB", "size=2kB", "size=3kB"};
        QTest::newRow("mixed, with a trailing piece")
            << QByteArray("a\nb\r\nc\rd") << QByteArrayList{"a", "b", "c", "d"};
        QTest::newRow("empty lines between")
            << QByteArray("a\n\n\r\n\r\rb\n") << QByteArrayList{"a", "", "", "", "", "b"};
        QTest::newRow("LF then CR are two line ends") << QByteArray("a\n\rb") << QByteArrayList{"a", "", "b"};
        QTest::newRow("CR then CRLF") << QByteArray("a\r\r\nb") << QByteArrayList{"a", "", "b"};
        QTest::newRow("no line end at all") << QByteArray("only piece") << QByteArrayList{"only piece"};
        QTest::newRow("only a CR") << QByteArray("\r") << QByteArrayList{""};
        QTest::newRow("empty stream") << QByteArray() << QByteArrayList{};
        QTest::newRow("bytes pass unchanged")
            << QByteArray("\xff\0z\n\xc3(", 6) << QByteArrayList{QByteArray("\xff\0z", 3), "\xc3("};

        QByteArray many;
        QByteArrayList many_lines;
        const char* ends[] = {"\n", "\r", "\r\n", "\n\r\n"};
        for (int i = 0; i < 120; ++i) {
            const QByteArray line = "frame=" + QByteArray::number(i) + " fps=25";
            many += line + ends[i % 4];
            many_lines << line;
            if (i % 4 == 3) many_lines << "";
        }
        QTest::newRow("many lines in one chunk") << many << many_lines;
    }
    void any_chunking_gives_the_same_lines() {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArrayList, expected);

        QCOMPARE(split({stream}), expected);
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            const QByteArrayList lines = split({stream.first(cut), stream.sliced(cut)});
            QVERIFY2(lines == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        QByteArrayList bytes;
        for (char c : stream) bytes << QByteArray(1, c);
        QCOMPARE(split(bytes), expected);
    }

    // What each feed gives at once: a line ended by CR is out before the next chunk comes.
    void lines_come_out_as_soon_as_they_end_data() {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QList<QByteArrayList>>("per_feed");
        QTest::addColumn<QByteArray>("rest");

        QTest::newRow("CRLF split across chunks: the LF is swallowed")
            << QByteArrayList{"frame=1\r", "\nframe=2\r", "\n"}
            << QList<QByteArrayList>{{"frame=1"}, {"frame=2"}, {}} << QByteArray();
        QTest::newRow("only one LF is swallowed")
            << QByteArrayList{"a\r", "\n\nb\n"} << QList<QByteArrayList>{{"a"}, {"", "b"}} << QByteArray();
        QTest::newRow("an empty chunk between CR and LF")
            << QByteArrayList{"a\r", "", "\nb\n"} << QList<QByteArrayList>{{"a"}, {}, {"b"}} << QByteArray();
        QTest::newRow("CR after CR is an empty line")
            << QByteArrayList{"a\r", "\rb"} << QList<QByteArrayList>{{"a"}, {""}} << QByteArray("b");
        QTest::newRow("an LF at a chunk end swallows nothing")
            << QByteArrayList{"a\n", "\nb"} << QList<QByteArrayList>{{"a"}, {""}} << QByteArray("b");
        QTest::newRow("a line over three chunks")
            << QByteArrayList{"par", "t of ", "it\nnext"} << QList<QByteArrayList>{{}, {}, {"part of it"}}
            << QByteArray("next");
    }
    void lines_come_out_as_soon_as_they_end() {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QList<QByteArrayList>, per_feed);
        QFETCH(QByteArray, rest);

        LineSplitter splitter;
        for (qsizetype i = 0; i < chunks.size(); ++i) QCOMPARE(splitter.feed(chunks[i]), per_feed[i]);
        const auto last = splitter.finish();
        QCOMPARE(last.has_value(), !rest.isEmpty());
        if (last) QCOMPARE(*last, rest);
    }

    void finish_starts_a_new_stream() {
        LineSplitter splitter;
        QCOMPARE(splitter.feed("first\rpiece"), QByteArrayList{"first"});
        QCOMPARE(splitter.finish(), std::optional<QByteArray>("piece"));
        QCOMPARE(splitter.finish(), std::nullopt);
        QCOMPARE(splitter.feed("a\r"), QByteArrayList{"a"});
        splitter.finish();
        QCOMPARE(splitter.feed("\nb\n"), (QByteArrayList{"", "b"}));  // the old CR is forgotten
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ASCII") << QByteArray("size=     512kB time=00:00:02.97") << "size=     512kB time=00:00:02.97";
        QTest::newRow("UTF-8") << QByteArray("Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x8e\xb5")
                               << QStringLiteral("Zürich € \U0001F3B5");
        QTest::newRow("invalid byte between text") << QByteArray("a\xff z") << QStringLiteral("a\uFFFD z");
        QTest::newRow("lone continuation byte") << QByteArray("\x80") << QStringLiteral("\uFFFD");
        QTest::newRow("sequence cut at the end") << QByteArray("ab\xc3") << QStringLiteral("ab\uFFFD");
        QTest::newRow("byte-order mark is text") << QByteArray("\xef\xbb\xbfx") << QStringLiteral("\uFEFFx");
    }
    void decoding() {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        QCOMPARE(decode_tool_line(line), expected);
    }

    // 100,000 lines, in one piece or in chunks, come out as 100,000 lines. (How fast: bench/text_bench.)
    void many_lines_data() {
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<qsizetype>("chunk_size");
        QTest::newRow("LF lines, one chunk") << QByteArray("\n") << qsizetype(0);
        QTest::newRow("CR lines, one chunk") << QByteArray("\r") << qsizetype(0);
        QTest::newRow("CRLF lines, 4 KiB chunks") << QByteArray("\r\n") << qsizetype(4096);
    }
    void many_lines() {
        QFETCH(QByteArray, end);
        QFETCH(qsizetype, chunk_size);
        constexpr int count = 100000;
        QByteArray stream;
        for (int i = 0; i < count; ++i)
            stream += "size=    " + QByteArray::number(i) + "kB time=00:00:02.97 bitrate= 1411.2kbits/s" + end;
        if (chunk_size == 0) chunk_size = stream.size();

        LineSplitter splitter;
        qsizetype lines = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunk_size)
            lines += splitter.feed(QByteArrayView(stream).sliced(at, qMin(chunk_size, stream.size() - at))).size();
        QCOMPARE(lines, qsizetype(count));
    }
};

QTEST_GUILESS_MAIN(TestLineSplitter)
#include "test_line_splitter.moc"
