#include "work_dir.h"
#include "core/logging/rolling_log.h"
#include "core/settings/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <limits>

#ifdef _WIN32
#include <io.h>
#define LW_DUP _dup
#define LW_DUP2 _dup2
#define LW_CLOSE _close
#define LW_FILENO _fileno
#else
#include <unistd.h>
#define LW_DUP dup
#define LW_DUP2 dup2
#define LW_CLOSE close
#define LW_FILENO fileno
#endif

using namespace loudwise;
using logging::LogEntryPart;
using testing::ScopedWorkingDir;

namespace {

const QString LOG = logging::LOG_FILE_NAME;

// `count` lines "line 1 ....", each ending with `eol` (the last one without when `last_eol` is false),
// padded so that the whole file is exactly `total` bytes.
QByteArrayList numbered_lines(int count, qsizetype total, const QByteArray& eol, bool last_eol = true) {
    const qsizetype each = total / count;
    QByteArrayList lines;
    for (int i = 1; i <= count; ++i) {
        const QByteArray end = (i < count || last_eol) ? eol : QByteArray();
        QByteArray line = "line " + QByteArray::number(i) + ' ';
        const qsizetype length = each + (i == 1 ? total % count : 0);
        line += QByteArray(length - line.size() - end.size(), '.') + end;
        lines << line;
    }
    return lines;
}

// How the text lies in the file: text mode stores each LF as the platform's line end.
QByteArray stored(const QString& text) {
    QByteArray bytes = text.toUtf8();
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

// Sends standard output (the descriptor, so stdio and anything else) to a file until stop().
class StdoutCapture {
public:
    StdoutCapture() {
        if (!file_.open()) qFatal("cannot create the capture file");
        std::fflush(stdout);
        saved_ = LW_DUP(LW_FILENO(stdout));
        LW_DUP2(file_.handle(), LW_FILENO(stdout));
    }
    ~StdoutCapture() { stop(); }
    QByteArray stop() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            LW_DUP2(saved_, LW_FILENO(stdout));
            LW_CLOSE(saved_);
            saved_ = -1;
            file_.seek(0);
            captured_ = file_.readAll();
        }
        return captured_;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
    QByteArray captured_;
};

struct TestConfig {
    QString language;
    settings::Config config{language, QStringLiteral("absent-options.ini")};
    TestConfig(bool single_entry, qint64 size_kb) {
        config.set_single_log_entry_enabled(single_entry);
        config.set_log_file_size_kb(size_kb);
    }
};

}  // namespace

class TestRollingLog : public QObject {
    Q_OBJECT
private slots:
    // One write against a file that is there (or not): what the file holds afterwards is `kept` (the part
    // of the old bytes that stays, byte for byte) followed by the text.
    void rolling_rule_data() {
        QTest::addColumn<bool>("single_entry");
        QTest::addColumn<qint64>("size_kb");
        QTest::addColumn<bool>("file_exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("begins_entry");
        QTest::addColumn<QByteArray>("kept");

        constexpr qint64 max = std::numeric_limits<qint64>::max();
        const QByteArrayList many = numbered_lines(500, 500 * 20, "\n");
        const QByteArrayList above_1kb = numbered_lines(10, 3000, "\n");

        QTest::newRow("single: a new entry empties a 500-line file")
            << true << qint64(1024) << true << many.join() << true << QByteArray();
        QTest::newRow("single: a later piece of the entry is appended")
            << true << qint64(1024) << true << many.join() << false << many.join();
        QTest::newRow("single: a later piece is never cut, whatever the size")
            << true << qint64(1) << true << above_1kb.join() << false << above_1kb.join();
        QTest::newRow("single: no file, a new entry creates it")
            << true << qint64(1024) << false << QByteArray() << true << QByteArray();
        QTest::newRow("single: no file, a later piece creates it")
            << true << qint64(1024) << false << QByteArray() << false << QByteArray();

        const QByteArrayList one_short = numbered_lines(10, 1048575, "\n");
        const QByteArrayList at_limit = numbered_lines(10, 1048576, "\n");
        QTest::newRow("size: 1,048,575 bytes are not cut")
            << false << qint64(1024) << true << one_short.join() << false << one_short.join();
        QTest::newRow("size: exactly 1,048,576 bytes in 10 lines keep lines 6 to 10")
            << false << qint64(1024) << true << at_limit.join() << false << at_limit.mid(5).join();
        QTest::newRow("size: a new entry does not empty the file")
            << false << qint64(1024) << true << one_short.join() << true << one_short.join();

        const QByteArrayList seven = numbered_lines(7, 1500, "\n");
        QTest::newRow("size: 7 lines keep the last 4")
            << false << qint64(1) << true << seven.join() << false << seven.mid(3).join();
        // Halving once would leave 4096 bytes, still above the limit: it goes on to the last 4 lines.
        const QByteArrayList far_above = numbered_lines(64, 8192, "\n");
        QTest::newRow("size: far above the limit, halved until below it")
            << false << qint64(1) << true << far_above.join() << false << far_above.mid(60).join();
        const QByteArray one_line(3000, 'x');
        QTest::newRow("size: one long line without a line end stays whole")
            << false << qint64(1) << true << one_line << false << one_line;

        const QByteArrayList cr = numbered_lines(7, 1500, "\r");
        QTest::newRow("size: CR-only lines")
            << false << qint64(1) << true << cr.join() << false << cr.mid(3).join();
        const QByteArrayList crlf = numbered_lines(7, 1500, "\r\n");
        QTest::newRow("size: CRLF counts as one line end")
            << false << qint64(1) << true << crlf.join() << false << crlf.mid(3).join();
        QByteArrayList mixed = numbered_lines(7, 1500, "\n", false);
        for (int i : {1, 4}) mixed[i].replace('\n', "\r\n");
        for (int i : {2, 5}) mixed[i].replace('\n', '\r');
        QTest::newRow("size: mixed line ends, the unterminated last line counts")
            << false << qint64(1) << true << mixed.join() << false << mixed.mid(3).join();
        QTest::newRow("size: empty lines count as lines")
            << false << qint64(1) << true << QByteArray(1100, 'a') + "\n\n\n\n\n\n" << false << QByteArray("\n\n\n");

        QByteArrayList invalid = numbered_lines(10, 2000, "\n");
        invalid[3].replace(8, 2, "\xff\xfe");
        invalid[7].replace(8, 2, "\xc3(");
        invalid[9].replace(8, 3, "\xed\xa0\x80");
        QTest::newRow("size: bytes that are not UTF-8 are cut and kept as they are")
            << false << qint64(1) << true << invalid.join() << false << invalid.mid(5).join();

        QTest::newRow("size: no file, the write creates it")
            << false << qint64(1024) << false << QByteArray() << false << QByteArray();
        const QByteArrayList small = numbered_lines(10, 200, "\n");
        QTest::newRow("size: the largest size setting does not wrap the limit")
            << false << max << true << small.join() << false << small.join();
        QTest::newRow("size: the first size setting past the 64-bit product does not wrap")
            << false << max / 1024 + 1 << true << small.join() << false << small.join();
        QTest::newRow("size: a last line without line end is continued")
            << false << qint64(1024) << true << QByteArray("progress 50%") << false << QByteArray("progress 50%");
    }
    void rolling_rule() {
        QFETCH(bool, single_entry);
        QFETCH(qint64, size_kb);
        QFETCH(bool, file_exists);
        QFETCH(QByteArray, before);
        QFETCH(bool, begins_entry);
        QFETCH(QByteArray, kept);

        ScopedWorkingDir dir;
        if (file_exists) dir.write(LOG, before);
        TestConfig settings(single_entry, size_kb);
        const QString text = QStringLiteral("Zürich – 5 €\nnew text without end");

        StdoutCapture out;
        logging::_append_log_with_rolling(LOG, text, settings.config,
                                          begins_entry ? LogEntryPart::Begins : LogEntryPart::Continues);
        QCOMPARE(out.stop(), QByteArray());
        QCOMPARE(dir.read(LOG), kept + stored(text));
    }

    // Single-entry mode over whole runs: each file keeps its own latest entry, every piece of it.
    void single_entry_keeps_the_latest_entry() {
        ScopedWorkingDir dir;
        TestConfig settings(true, 1024);
        const auto& config = settings.config;
        logging::append_analysis_log(QStringLiteral("A1 first\n"), config, LogEntryPart::Begins);
        logging::append_analysis_log(QStringLiteral("A1 output\n"), config);
        logging::append_log(QStringLiteral("N1 first\n"), config, LogEntryPart::Begins);
        logging::append_log(QStringLiteral("N1 output\n"), config);
        logging::append_analysis_log(QStringLiteral("A2 first\n"), config, LogEntryPart::Begins);
        logging::append_analysis_log(QStringLiteral("A2 command\n"), config);
        logging::append_analysis_log(QStringLiteral("A2 output"), config);

        QCOMPARE(dir.read(QStringLiteral("analysis.log")), stored(QStringLiteral("A2 first\nA2 command\nA2 output")));
        QCOMPARE(dir.read(QStringLiteral("normalization.log")), stored(QStringLiteral("N1 first\nN1 output\n")));
    }

    // A file that cannot be written: one line on standard output, the file as it was, the call returns.
    void failure_is_printed_not_raised_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("single_entry");
        QTest::addColumn<bool>("begins_entry");
        QTest::addColumn<QString>("obstacle");  // "read-only", "directory" or "" (the name is a device)

        QTest::newRow("read-only, size mode") << LOG << false << false << "read-only";
        QTest::newRow("read-only, size mode, to be cut") << LOG << false << false << "read-only big";
        QTest::newRow("read-only, single mode, new entry") << LOG << true << true << "read-only";
        QTest::newRow("directory, size mode, to be cut") << LOG << false << false << "directory";
        QTest::newRow("directory, single mode, new entry") << LOG << true << true << "directory";
#ifdef Q_OS_LINUX
        // Opening works; the bytes fail on their way to the disk.
        QTest::newRow("full disk") << QStringLiteral("/dev/full") << false << false << "";
#endif
    }
    void failure_is_printed_not_raised() {
        QFETCH(QString, name);
        QFETCH(bool, single_entry);
        QFETCH(bool, begins_entry);
        QFETCH(QString, obstacle);

        ScopedWorkingDir dir;
        const QByteArray before = obstacle.endsWith(QLatin1String("big")) ? numbered_lines(10, 5000, "\n").join()
                                                                          : QByteArray("old line\n");
        if (obstacle.startsWith(QLatin1String("read-only"))) {
            dir.write(name, before);
            QFile::setPermissions(dir.file(name), QFileDevice::ReadOwner | QFileDevice::ReadUser);
            // Root ignores the mode, and so does wine run by root (it reports the file read-only all the same).
            if (QFile probe(dir.file(name)); probe.open(QIODevice::Append))
                QSKIP("this user may write read-only files (root, or wine run by root)");
        } else if (obstacle == QLatin1String("directory")) {
            QVERIFY(QDir(dir.path()).mkpath(name + QStringLiteral("/inside")));
        }
        TestConfig settings(single_entry, 1);

        // Qt's own warnings about the device (it cannot seek /dev/full) would land in the capture too.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                                                    const QString&) {});
        StdoutCapture out;
        logging::_append_log_with_rolling(name, QStringLiteral("lost text\n"), settings.config,
                                          begins_entry ? LogEntryPart::Begins : LogEntryPart::Continues);
        const QString printed = QString::fromLocal8Bit(out.stop());
        qInstallMessageHandler(previous);

        const QString prefix = QStringLiteral("Error writing to log file %1: ").arg(name);
        QVERIFY2(printed.startsWith(prefix), qPrintable(printed));
        QVERIFY2(printed.endsWith(u'\n') && printed.count(u'\n') == 1, qPrintable(printed));
        QVERIFY2(printed.size() > prefix.size() + 1, "the system's description of the failure is missing");
        if (obstacle.startsWith(QLatin1String("read-only"))) QCOMPARE(dir.read(name), before);
        if (obstacle == QLatin1String("directory")) QVERIFY(QFileInfo(dir.file(name + "/inside")).isDir());
    }

    void banner_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading zeros") << QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3))
                                       << "======================== 2024-03-07 09:05:03 ========================\n";
        QTest::newRow("24-hour clock") << QDateTime(QDate(2023, 11, 30), QTime(13, 45, 59, 999))
                                       << "======================== 2023-11-30 13:45:59 ========================\n";
        QTest::newRow("midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))
                                  << "======================== 2000-01-01 00:00:00 ========================\n";
    }
    void banner() {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        QCOMPARE(logging::log_entry_banner(time), expected);
    }

    void banner_now_is_local_time() {
        const QDateTime before = QDateTime::currentDateTime();
        const QString banner = logging::log_entry_banner();
        const QDateTime after = QDateTime::currentDateTime();

        static const QRegularExpression form(
            QStringLiteral("^={24} (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) ={24}\n$"));
        const QRegularExpressionMatch match = form.match(banner);
        QVERIFY2(match.hasMatch(), qPrintable(banner));
        const QDateTime shown = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(shown >= before.addMSecs(-before.time().msec()) && shown <= after);
    }
};

QTEST_GUILESS_MAIN(TestRollingLog)
#include "test_rolling_log.moc"
