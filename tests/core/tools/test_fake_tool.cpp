// The scripted stand-in for ffmpeg/ffplay, started the way the application starts a tool.

#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "core/tools/tools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace loudwise::testing;

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool wait_for_file(const QString& path, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        if (timer.elapsed() > timeout_ms) return false;
        QTest::qWait(20);
    }
    return true;
}

}  // namespace

class TestFakeTool : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString tool_;

    void start(QProcess& process, const QStringList& arguments = {}) {
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(tool_, arguments);
    }

private slots:
    void initTestCase() {
        clear_fake_tool_scripts();
        QVERIFY(dir_.isValid());
        const QString name = loudwise::tools::executable_name(loudwise::tools::Tool::Ffmpeg,
                                                                 loudwise::tools::native_path_rule());
        tool_ = install_fake_tool(dir_.path(), name);
        QVERIFY(!tool_.isEmpty());
        QVERIFY(QFileInfo(tool_).isExecutable());
        QCOMPARE(install_fake_tool(dir_.path(), name), tool_);  // over an existing copy
    }
    void cleanup() { clear_fake_tool_scripts(); }

    void output_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exit_code");
        QTest::newRow("no script") << "" << QByteArray() << QByteArray() << 0;
        QTest::newRow("line ends") << "err a;err_cr b;err_crlf c;err_nonl d" << QByteArray("a\nb\rc\r\nd")
                                   << QByteArray() << 0;
        QTest::newRow("raw bytes") << "err_raw 66ff0a;err_raw c3 28" << QByteArray("f\xff\n\xc3\x28") << QByteArray()
                                   << 0;
        QTest::newRow("indented text kept") << "err     I:         -23.0 LUFS"
                                            << QByteArray("    I:         -23.0 LUFS\n") << QByteArray() << 0;
        QTest::newRow("newlines, blanks and comments") << "err a\n\n  err b;;# note\nerr c" << QByteArray("a\nb\nc\n")
                                                       << QByteArray() << 0;
        QTest::newRow("stdout apart") << "out {\"x\": 1};err e" << QByteArray("e\n") << QByteArray("{\"x\": 1}\n")
                                      << 0;
        QTest::newRow("flood") << "flood 3 frame" << QByteArray("frame 1\nframe 2\nframe 3\n") << QByteArray() << 0;
        QTest::newRow("flood, default text") << "flood 2" << QByteArray("line 1\nline 2\n") << QByteArray() << 0;
        QTest::newRow("exit ends the script") << "err before;exit 3;err after" << QByteArray("before\n")
                                              << QByteArray() << 3;
        QTest::newRow("exit 1") << "exit 1" << QByteArray() << QByteArray() << 1;
        QTest::newRow("unknown command") << "err ok;explode" << QByteArray("ok\nfake_tool: unknown command: explode\n")
                                         << QByteArray() << FAKE_TOOL_SCRIPT_ERROR_EXIT;
        QTest::newRow("bad number") << "sleep soon" << QByteArray("fake_tool: sleep: not a number: soon\n")
                                    << QByteArray() << FAKE_TOOL_SCRIPT_ERROR_EXIT;
        QTest::newRow("bad hex") << "err_raw 6g" << QByteArray("fake_tool: err_raw: bad hex: 6g\n") << QByteArray()
                                 << FAKE_TOOL_SCRIPT_ERROR_EXIT;
    }
    void output() {
        QFETCH(QString, script);
        QFETCH(QByteArray, err);
        QFETCH(QByteArray, out);
        QFETCH(int, exit_code);
        ScopedFakeToolScript scoped(script);
        QProcess process;
        start(process);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.readAllStandardError(), err);
        QCOMPARE(process.readAllStandardOutput(), out);
        QCOMPARE(process.exitCode(), exit_code);
    }

    void big_flood() {
        ScopedFakeToolScript scoped(QStringLiteral("flood 200000 frame= ;err done"));
        QProcess process;
        start(process);
        QVERIFY(process.waitForFinished(loudwise::testing::ENDS_WITHIN_MS));
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(err.count('\n'), 200001);
        QVERIFY(err.endsWith("frame=  200000\ndone\n"));
    }

    // A file script may hold ";" in a text; CR LF line ends of the file are dropped.
    void script_file() {
        const QString file = dir_.filePath(QStringLiteral("script.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("err a;b\r\nerr_nonl c\r\n");
        f.close();
        set_fake_tool_script_file(file);
        QProcess process;
        start(process);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.readAllStandardError(), QByteArray("a;b\nc"));

        set_fake_tool_script(QStringLiteral("err from the variable"));  // the variable wins over the file
        start(process);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.readAllStandardError(), QByteArray("from the variable\n"));
    }

    // One folder holding both tools, each with a script of its own.
    void script_per_tool() {
        QTemporaryDir folder;
        QVERIFY(install_fake_tools(folder.path()));
        const auto rule = loudwise::tools::native_path_rule();
        set_fake_tool_script(QStringLiteral("err common"));
        set_fake_tool_script(QStringLiteral("err preview;exit 5"), QStringLiteral("ffplay"));
        const auto run = [&](loudwise::tools::Tool tool) {
            QProcess process;
            process.setStandardInputFile(QProcess::nullDevice());
            process.start(QDir(folder.path()).filePath(loudwise::tools::executable_name(tool, rule)), {});
            process.waitForFinished(10000);
            return process.readAllStandardError() + QByteArray::number(process.exitCode());
        };
        QCOMPARE(run(loudwise::tools::Tool::Ffmpeg), QByteArray("common\n0"));
        QCOMPARE(run(loudwise::tools::Tool::Ffplay), QByteArray("preview\n5"));
    }

    // Blanks, non-ASCII letters, quotes, an empty argument: each arrives as exactly one argument.
    void arguments_arrive_whole() {
        const QString folder = dir_.filePath(QStringLiteral("Ordner mit Leerzeichen/Grüße ß ü"));
        QVERIFY(QDir().mkpath(folder));
        const QString args_file = folder + QStringLiteral("/args list.txt");
        // A file name may not hold '"' on Windows; the quotes travel in an argument of their own.
        const QString output = folder + QStringLiteral("/-out ünï 'q'.wav");
        const QStringList arguments = {QStringLiteral("-i"),
                                       folder + QStringLiteral("/in put é.wav"),
                                       QString(),
                                       QStringLiteral("a;b"),
                                       QStringLiteral("say \"hi\" \\\" and \\"),
                                       QStringLiteral("loudnorm=I=-16:TP=-1.5"),
                                       QStringLiteral("tab\there"),
                                       output};
        ScopedFakeToolScript scoped(QStringLiteral("args_to %1;write_last_arg done").arg(args_file));
        QProcess process;
        start(process, arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
        QStringList received = QString::fromUtf8(read_all(args_file)).split(QLatin1Char('\n'));
        QCOMPARE(received.takeLast(), QString());  // each argument ends with a line feed
        QCOMPARE(received, arguments);
        QCOMPARE(read_all(output), QByteArray("done"));
    }

    // Output is flushed per command, so it is readable while the tool still runs.
    void output_arrives_live_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("line") << "err first;sleep 60000;err second" << QByteArray("first\n");
        QTest::newRow("carriage return") << "err_cr size=1kB;sleep 60000" << QByteArray("size=1kB\r");
        QTest::newRow("no line end") << "err_nonl 12%;sleep 60000" << QByteArray("12%");
    }
    void output_arrives_live() {
        QFETCH(QString, script);
        QFETCH(QByteArray, first);
        ScopedFakeToolScript scoped(script);
        QProcess process;
        process.setReadChannel(QProcess::StandardError);
        start(process);
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        while (seen.size() < first.size() && timer.elapsed() < loudwise::testing::ENDS_WITHIN_MS) {
            process.waitForReadyRead(100);
            seen += process.readAllStandardError();
        }
        QCOMPARE(seen, first);
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        QVERIFY(process.waitForFinished(5000));
    }

    void hang_until_killed_data() {
        QTest::addColumn<bool>("ignore_term");
        QTest::newRow("plain hang") << false;
        QTest::newRow("ignoring SIGTERM") << true;
    }
    void hang_until_killed() {
        QFETCH(bool, ignore_term);
        const QString pid_file = dir_.filePath(QStringLiteral("pid %1.txt").arg(ignore_term));
        QFile::remove(pid_file);
        ScopedFakeToolScript scoped((ignore_term ? QStringLiteral("ignore_term;") : QString()) +
                                    QStringLiteral("pid_to %1;hang").arg(pid_file));
        QProcess process;
        start(process);
        QVERIFY(process.waitForStarted(5000));
        QVERIFY(wait_for_file(pid_file, 5000));
        QCOMPARE(read_all(pid_file).toLongLong(), process.processId());
        QVERIFY(!process.waitForFinished(300));
#ifndef Q_OS_WIN
        process.terminate();
        if (ignore_term) {
            QVERIFY(!process.waitForFinished(500));
        } else {
            QVERIFY(process.waitForFinished(5000));
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            return;
        }
#endif
        process.kill();
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    }

    // stdin_to shows whether a tool's standard input is closed: on the null device it ends at once.
    void standard_input() {
        const QString copy = dir_.filePath(QStringLiteral("stdin.bin"));
        ScopedFakeToolScript scoped(QStringLiteral("stdin_to %1").arg(copy));
        QProcess process;
        start(process);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QFileInfo(copy).isFile());
        QCOMPARE(read_all(copy), QByteArray());

        QProcess piped;
        piped.start(tool_, {});
        QVERIFY(piped.waitForStarted(5000));
        piped.write("typed\n");
        QVERIFY(!piped.waitForFinished(300));  // an open stdin keeps it waiting
        piped.closeWriteChannel();
        QVERIFY(piped.waitForFinished(5000));
        QCOMPARE(read_all(copy), QByteArray("typed\n"));
    }
};

QTEST_GUILESS_MAIN(TestFakeTool)
#include "test_fake_tool.moc"
