#include "core/loudness/analysis_result.h"
#include "core/loudness/file_names.h"

#include <QtTest>

using namespace loudwise::loudness;
using namespace loudwise::tools;

class TestAnalysisResult : public QObject {
    Q_OBJECT
private slots:
    void extract_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("input_i");
        QTest::addColumn<QString>("input_tp");
        QTest::addColumn<QString>("lra");
        const QString block = QStringLiteral(
            "[Parsed_loudnorm_0 @ 0x1] \n{\n\t\"input_i\" : \"-23.02\",\n\t\"input_tp\" : \"-20.05\",\n"
            "\t\"input_lra\" : \"0.00\",\n\t\"input_thresh\" : \"-33.02\",\n\t\"normalization_type\" : "
            "\"dynamic\"\n}\n");
        QTest::newRow("plain") << block << true << "-23.02" << "-20.05" << "0.00";
        QTest::newRow("brace in a title before it")
            << QStringLiteral("    title           : {Live} at the {hall\n") + block << true << "-23.02" << "-20.05"
            << "0.00";
        QTest::newRow("stray closing brace after it") << block + QStringLiteral("} done\n") << true << "-23.02"
                                                      << "-20.05" << "0.00";
        QTest::newRow("the last of two objects")
            << QStringLiteral("{\"input_i\":\"-1\",\"input_tp\":\"-2\",\"input_lra\":\"-3\"}\n") + block << true
            << "-23.02" << "-20.05" << "0.00";
        QTest::newRow("values as they come, -inf kept")
            << QStringLiteral("{\"input_i\":\"-inf\",\"input_tp\":\"-inf\",\"input_lra\":\"0.00\"}") << true
            << "-inf" << "-inf" << "0.00";
        QTest::newRow("a lacking field shows a dash")
            << QStringLiteral("{\"input_i\":\"-20.5\",\"input_tp\":\"-1.0\"}") << true << "-20.5" << "-1.0"
            << QStringLiteral("\u2013");
        QTest::newRow("no brace") << QStringLiteral("size=N/A time=00:00:10\n") << false << "" << "" << "";
        QTest::newRow("not json") << QStringLiteral("{ not json }") << false << "" << "" << "";
        QTest::newRow("an object without the fields") << QStringLiteral("{\"a\":\"b\"}") << false << "" << ""
                                                      << "";
        QTest::newRow("closing before opening") << QStringLiteral("} x {") << false << "" << "" << "";
    }
    void extract() {
        QFETCH(QString, output);
        QFETCH(bool, found);
        const auto result = extract_analysis_result(output);
        QCOMPARE(result.has_value(), found);
        if (!found) return;
        QTEST(result->input_i, "input_i");
        QTEST(result->input_tp, "input_tp");
        QTEST(result->lra, "lra");
    }

    void output_names_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("temporary");
        QTest::newRow("flac to mp3") << "C:/Music/song.flac" << true << ".mp3" << "C:/Music/song-Normalized.mp3"
                                     << "C:/Music/song-Normalized.temp.mp3";
        QTest::newRow("several dots") << "/m/song.final.wav" << false << ".wav" << "/m/song.final-Normalized.wav"
                                      << "/m/song.final-Normalized.temp.wav";
        QTest::newRow("dot name has no extension") << "/m/.wav" << false << ".wav" << "/m/.wav-Normalized.wav"
                                                   << "/m/.wav-Normalized.temp.wav";
        QTest::newRow("dots only before the last") << "/m/..ogg" << false << ".ogg" << "/m/..ogg-Normalized.ogg"
                                                   << "/m/..ogg-Normalized.temp.ogg";
        QTest::newRow("no extension") << "/m/song" << false << ".m4a" << "/m/song-Normalized.m4a"
                                      << "/m/song-Normalized.temp.m4a";
        QTest::newRow("dot in the folder only") << "/my.music/song" << false << ".wav"
                                                << "/my.music/song-Normalized.wav"
                                                << "/my.music/song-Normalized.temp.wav";
        QTest::newRow("backslash folder on Windows") << "C:\\a.b\\song" << true << ".wav"
                                                     << "C:\\a.b\\song-Normalized.wav"
                                                     << "C:\\a.b\\song-Normalized.temp.wav";
        QTest::newRow("backslash is a letter elsewhere") << "/m/a.b\\song" << false << ".wav"
                                                         << "/m/a-Normalized.wav" << "/m/a-Normalized.temp.wav";
        QTest::newRow("an earlier output") << "/m/song-Normalized.wav" << false << ".wav"
                                           << "/m/song-Normalized-Normalized.wav"
                                           << "/m/song-Normalized-Normalized.temp.wav";
    }
    void output_names() {
        QFETCH(QString, input);
        QFETCH(bool, windows);
        QFETCH(QString, extension);
        const auto names = loudwise::loudness::output_names(input, extension, windows ? PathRule::Windows : PathRule::Posix);
        QTEST(names.output_file, "output");
        QTEST(names.temporary_output_file, "temporary");
    }

    void base_names() {
        QCOMPARE(base_name(QStringLiteral("C:\\Music\\a b.wav"), PathRule::Windows), QStringLiteral("a b.wav"));
        QCOMPARE(base_name(QStringLiteral("C:/Music\\x/y.wav"), PathRule::Windows), QStringLiteral("y.wav"));
        QCOMPARE(base_name(QStringLiteral("/m/x\\y.wav"), PathRule::Posix), QStringLiteral("x\\y.wav"));
        QCOMPARE(base_name(QStringLiteral("song.wav"), PathRule::Posix), QStringLiteral("song.wav"));
    }
};

QTEST_MAIN(TestAnalysisResult)
#include "test_analysis_result.moc"
