// Faults of a tool child, through the engine with the fake tool: each one ends after Cancel (or
// leaving, or the tool's own end), with the program's memory bounded, no process left, no temporary
// file and an old output unchanged. How soon it ends is bench/faults' figure.

#include "core/i18n/catalogue.h"
#include "core/jobs/runner.h"
#include "core/loudness/file_names.h"
#include "core/tools/tools.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace loudwise;

namespace {

constexpr qint64 MEMORY_BOUND_BYTES = 300LL * 1024 * 1024;

// Remembers the report and counts what the job said, without keeping its lines.
class CountingListener : public jobs::JobListener {
public:
    void job_lines(const QStringList& lines) override { lines_ += lines.size(); }
    void job_finished(const jobs::JobReport& report) override {
        std::lock_guard lock(mutex_);
        report_ = report;
        finished_ = true;
        changed_.notify_all();
    }
    bool wait(qint64 timeout_ms) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return finished_; });
    }
    jobs::JobReport report() {
        std::lock_guard lock(mutex_);
        return report_;
    }
    qint64 lines() const { return lines_.load(); }

private:
    std::atomic<qint64> lines_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    jobs::JobReport report_;
    bool finished_ = false;
};

enum class Ending { ByItself, Cancel, CancelAtOnce, Leaving };

qint64 read_pid(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

}  // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(jobs::JobKind)
Q_DECLARE_METATYPE(jobs::JobStatus)

class TestFaultTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The messages are checked in English.
        const auto texts = i18n::read_catalogue_file(qEnvironmentVariable("LOUDWISE_SOURCE_DIR") +
                                                     QStringLiteral("/lang/en_US.json"));
        QVERIFY(texts);
        i18n::set_catalogue(*texts);
    }

    void faults_data() {
        QTest::addColumn<jobs::JobKind>("kind");
        QTest::addColumn<QString>("script");  // GRANDCHILD stands for the grandchild's pid file
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("run_ms");  // how long the fault runs before Cancel or leaving
        QTest::addColumn<jobs::JobStatus>("status");
        QTest::addColumn<QString>("in_message");

        const auto N = jobs::JobKind::Normalization;
        const auto A = jobs::JobKind::Analysis;
        QTest::newRow("grandchild keeps the pipe, Cancel")
            << N << "write_last_arg partial;spawn_flooder GRANDCHILD;hang" << Ending::Cancel << 300
            << jobs::JobStatus::Cancel << QString();
        QTest::newRow("grandchild keeps the pipe, the tool waits for it, leaving")
            << N << "write_last_arg partial;spawn_flooder GRANDCHILD;wait" << Ending::Leaving << 300
            << jobs::JobStatus::Cancel << QString();
        QTest::newRow("grandchild keeps the pipe after the tool has ended")
            << A << "spawn_flooder GRANDCHILD;exit 3" << Ending::ByItself << 0 << jobs::JobStatus::Error
            << QStringLiteral("3");
        QTest::newRow("endless output, Cancel")
            << N << "write_last_arg partial;endless" << Ending::Cancel << 1000 << jobs::JobStatus::Cancel << QString();
        QTest::newRow("endless output, leaving")
            << A << "endless" << Ending::Leaving << 1000 << jobs::JobStatus::Cancel << QString();
        QTest::newRow("one huge line, then exit 1")
            << N << "huge_line 10000000;exit 1" << Ending::ByItself << 0 << jobs::JobStatus::Error
            << QStringLiteral("characters left out");
#ifdef Q_OS_WIN
        const QString segv = QStringLiteral("0xC0000005");
#else
        const QString segv = QStringLiteral("SIGSEGV");
#endif
        QTest::newRow("crash by a signal")
            << N << "write_last_arg partial;err about to fail;crash SEGV" << Ending::ByItself << 0
            << jobs::JobStatus::Error << segv;
        QTest::newRow("a flood of braces, and no audio")
            << A << "err Summary:;braces 2000000;exit 0" << Ending::ByItself << 0 << jobs::JobStatus::Error
            << QString();
        // The meter's audio: it comes faster than any meter takes it, so only the tool's waiting
        // on its pipe keeps the memory bounded.
        QTest::newRow("endless audio, Cancel") << A << "endless_pcm" << Ending::Cancel << 1000 << jobs::JobStatus::Cancel
                                               << QString();
        QTest::newRow("endless audio, leaving") << A << "endless_pcm" << Ending::Leaving << 1000
                                                << jobs::JobStatus::Cancel << QString();
        QTest::newRow("200 MB of audio without its description")
            << A << "pcm 200000000;exit 0" << Ending::ByItself << 0 << jobs::JobStatus::Error
            << i18n::get_text(QStringLiteral("analysis_log_json_error"));
        QTest::newRow("Cancel before the child has started")
            << N << "sleep 3000;write_last_arg new;exit 0" << Ending::CancelAtOnce << 0 << jobs::JobStatus::Cancel
            << QString();
    }

    void faults() {
        QFETCH(jobs::JobKind, kind);
        QFETCH(QString, script);
        QFETCH(Ending, ending);
        QFETCH(int, run_ms);
        QFETCH(jobs::JobStatus, status);
        QFETCH(QString, in_message);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tool = testing::install_fake_tool(
            dir.filePath(QStringLiteral("tools")),
            tools::executable_name(tools::Tool::Ffmpeg, tools::native_path_rule()));
        QVERIFY(!tool.isEmpty());
        const QString grandchild_file = dir.filePath(QStringLiteral("grandchild.pid"));
        const QString tool_pid_file = dir.filePath(QStringLiteral("tool.pid"));
        // A normalisation measures its input first: the fake meter answers that run, the fault is the
        // normalising run's.
        if (kind == jobs::JobKind::Normalization) script.prepend(QStringLiteral("meter -20.0 -8.0 3.0;"));
        testing::ScopedFakeToolScript run(QStringLiteral("pid_to ") + tool_pid_file + QLatin1Char(';') +
                                          QString(script).replace(QStringLiteral("GRANDCHILD"), grandchild_file));

        const QString input = dir.filePath(QStringLiteral("song.wav"));
        const loudness::OutputNames names = loudness::output_names(input, QStringLiteral(".wav"));
        QFile old_output(names.output_file);
        QVERIFY(old_output.open(QIODevice::WriteOnly) && old_output.write("old output") > 0);
        old_output.close();

        jobs::JobRequest request;
        request.kind = kind;
        request.input = input;
        request.ffmpeg = tool;
        request.target_lufs = *loudness::TargetValue::from_text(QStringLiteral("-14"));
        request.target_true_peak = *loudness::TargetValue::from_text(QStringLiteral("-1"));
        request.format_name = QStringLiteral("WAV");

        testing::reset_peak_memory();
        jobs::JobRunner runner;
        auto listener = std::make_shared<CountingListener>();
        const jobs::JobId id = runner.start(request, listener);
        QVERIFY(id != 0);
        if (ending == Ending::CancelAtOnce) QVERIFY(runner.cancel(id));

        QElapsedTimer since_ending;
        if (ending == Ending::Cancel || ending == Ending::Leaving) {
            QTRY_VERIFY(QFile::exists(tool_pid_file));
            if (script.contains(QStringLiteral("GRANDCHILD"))) QTRY_VERIFY(QFile::exists(grandchild_file));
            QTest::qWait(run_ms);
            QVERIFY2(!listener->wait(0), "the fault ended by itself");
        }
        since_ending.start();
        if (ending == Ending::Cancel) QVERIFY(runner.cancel(id));
        if (ending == Ending::Leaving) runner.shut_down();

        const int bound = testing::ENDS_WITHIN_MS;
        QVERIFY2(listener->wait(bound), qPrintable(QStringLiteral("not ended %1 ms after %2")
                                                       .arg(bound)
                                                       .arg(ending == Ending::ByItself ? "the start" : "Cancel")));
        const qint64 to_idle = since_ending.elapsed();
        QVERIFY(runner.wait_all(bound));
        const qint64 peak = testing::peak_memory_bytes();
        qInfo("ended %lld ms after %s, peak memory %lld MB, %lld lines", static_cast<long long>(to_idle),
              ending == Ending::ByItself ? "the start" : "Cancel or leaving",
              static_cast<long long>(peak >> 20), static_cast<long long>(listener->lines()));
        if (peak >= 0) QVERIFY2(peak < MEMORY_BOUND_BYTES, qPrintable(QString::number(peak >> 20) + " MB"));

        const jobs::JobReport report = listener->report();
        QCOMPARE(jobs::status_word(report.status), jobs::status_word(status));
        if (!in_message.isEmpty())
            QVERIFY2(report.message.contains(in_message), qPrintable(report.message.left(300)));
        QVERIFY(report.message.size() < 2 * 1024 * 1024);

        // Nothing left behind: no process of the tree, no temporary file, the old output as it was.
        for (const QString& pid_file : {tool_pid_file, grandchild_file}) {
            const qint64 pid = read_pid(pid_file);
            if (pid > 0) QVERIFY2(testing::wait_until_gone(pid, bound), qPrintable(pid_file));
        }
        QVERIFY(!QFile::exists(names.temporary_output_file));
        QFile kept(names.output_file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old output"));
        // Usually the worker has not started the tool yet and never does; on a loaded machine it may
        // have, and then the cancel ends it: either way the job ends as cancelled.
        if (ending == Ending::CancelAtOnce) qInfo("the tool was %s", QFile::exists(tool_pid_file) ? "started" : "never started");
    }
};

QTEST_GUILESS_MAIN(TestFaultTable)
#include "test_fault_table.moc"
