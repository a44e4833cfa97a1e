// The job engine without a window: requests in, listener calls and reports out. The real ffmpeg on
// generated audio for the main paths, the fake tool for the outcomes a real tool cannot show.

#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/jobs/runner.h"
#include "core/jobs/workers.h"
#include "core/logging/rolling_log.h"
#include "core/settings/config.h"
#include "core/tools/progress_lines.h"
#include "core/tools/tools.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "recording_listener.h"
#include "test_audio.h"
#include "work_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace loudwise;
using jobs::JobKind;
using jobs::JobStatus;
using testing::RecordingListener;

namespace {

// A working directory with the language files loaded, the settings read from it and, on request,
// the fake tool as ffmpeg.
struct EngineFixture {
    testing::ScopedWorkingDir dir;
    QString language = i18n::DEFAULT_LANGUAGE_CODE;
    std::unique_ptr<settings::Config> config;
    QString fake_ffmpeg;

    EngineFixture() {
        testing::reset_core_state();
        testing::copy_languages(dir.path());
        if (!i18n::load_language(language)) qFatal("no language files");
        config = std::make_unique<settings::Config>(language);
        config->set_single_log_entry_enabled(false);
    }
    ~EngineFixture() { testing::reset_core_state(); }

    QString use_fake_tool() {
        const QString folder = dir.file(QStringLiteral("tools"));
        if (!testing::install_fake_tools(folder)) qFatal("cannot install the fake tools");
        fake_ffmpeg = tools::join_tool_path(
            folder, tools::executable_name(tools::Tool::Ffmpeg, tools::native_path_rule()),
            tools::native_path_rule());
        return fake_ffmpeg;
    }

    jobs::JobRequest request(JobKind kind, const QString& input) const {
        jobs::JobRequest r;
        r.kind = kind;
        r.input = input;
        r.ffmpeg = fake_ffmpeg.isEmpty() ? testing::real_ffmpeg_path() : fake_ffmpeg;
        r.target_lufs = *loudness::TargetValue::from_text(QStringLiteral("-14"));
        r.target_true_peak = *loudness::TargetValue::from_text(QStringLiteral("-1"));
        r.format_name = QStringLiteral("WAV");
        r.log_config = config.get();
        return r;
    }

    QString log(JobKind kind) const {
        return dir.read_text(kind == JobKind::Analysis ? logging::ANALYSIS_LOG_FILE_NAME : logging::LOG_FILE_NAME);
    }
};

// Runs one job on a runner of its own and returns its report.
jobs::JobReport run(const jobs::JobRequest& request,
                    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>(),
                    int timeout_ms = 120000) {
    jobs::JobRunner runner;
    runner.start(request, listener);
    const auto report = listener->wait(timeout_ms);
    if (!report) qFatal("no report within %d ms", timeout_ms);
    runner.shut_down();
    return *report;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A measuring run's audio, which the meter reads as -20.1 LUFS, -1.5 dBTP and 3.2 LU.
const QString MEASURED = QStringLiteral("meter -20.1 -1.5 3.2");
// A run that describes the pipe's audio as something the meter does not take.
const QString DESCRIBED_AT_2_KHZ = QStringLiteral(
    "err Output #0, f32le, to 'pipe:1':;err   Stream #0:0: Audio: pcm_f32le, 2000 Hz, mono, flt, 64 kb/s;pcm 8000");

}  // namespace

class TestJobs : public QObject {
    Q_OBJECT
private slots:
    void analysis_outcomes_data() {
        QTest::addColumn<QString>("script");  // empty: no tool at all
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message_part");  // "key:" for a catalogue text
        QTest::newRow("result") << MEASURED << int(JobStatus::Success) << "";
        QTest::newRow("exit 3") << "err first line;err second line;exit 3" << int(JobStatus::Error)
                                << "first line\nsecond line\n";
        QTest::newRow("exit 1 is an error") << "err bad input;exit 1" << int(JobStatus::Error) << "bad input";
        QTest::newRow("no audio, no description") << "err nothing measured" << int(JobStatus::Error)
                                                  << "key:analysis_log_json_error";
        QTest::newRow("audio without its description") << "pcm 4096" << int(JobStatus::Error)
                                                        << "key:analysis_log_json_error";
        QTest::newRow("a rate the meter does not take") << DESCRIBED_AT_2_KHZ << int(JobStatus::Error)
                                                        << "pcm_f32le, 2000 Hz, mono, flt";
        QTest::newRow("no tool") << "" << int(JobStatus::FileNotFound)
                                 << "key:analysis_ffmpeg_not_found_error_message";
    }
    void analysis_outcomes() {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, message_part);
        EngineFixture f;
        f.use_fake_tool();
        jobs::JobRequest request = f.request(JobKind::Analysis, f.dir.file(QStringLiteral("song.wav")));
        if (script.isEmpty()) request.ffmpeg = f.dir.file(QStringLiteral("nowhere/ffmpeg"));
        testing::ScopedFakeToolScript scoped(script);
        auto seen = std::make_shared<RecordingListener>();
        const jobs::JobReport report = run(request, seen);

        QCOMPARE(int(report.status), status);
        QCOMPARE(report.kind, JobKind::Analysis);
        QCOMPARE(report.input, request.input);
        QCOMPARE(seen->finished_calls(), 1);
        QVERIFY(!seen->called_on_main_thread());
        const QString log = f.log(JobKind::Analysis);
        QVERIFY2(log.contains(request.ffmpeg + QStringLiteral(" -nostdin -i ") + request.input), qPrintable(log));
        if (status == int(JobStatus::Success)) {
            QVERIFY(report.analysis && report.loudness);
            QCOMPARE(report.analysis->input_i, QStringLiteral("-20.1"));
            QCOMPARE(report.analysis->input_tp, QStringLiteral("-1.5"));
            QCOMPARE(report.analysis->lra, QStringLiteral("3.2"));
            QVERIFY(report.message.isEmpty());
            // The tool's own lines reach the listener; the log gives the values to the hundredth.
            QVERIFY(seen->lines().contains(QStringLiteral("Output #0, f32le, to 'pipe:1':")));
            QVERIFY2(log.contains(i18n::get_text(QStringLiteral("analysis_result_input_i"),
                                                 {{QStringLiteral("input_i"), loudness::level_text(report.loudness->integrated_lufs, 2)}})),
                     qPrintable(log));
            QCOMPARE(report.loudness->curves->size(), std::size_t(80));  // 8 s, a value every 100 ms
            QVERIFY(!log.contains(QStringLiteral("ERROR: ")));
        } else {
            if (message_part.startsWith(QLatin1String("key:"))) message_part = i18n::get_text(message_part.mid(4));
            QVERIFY2(report.message.contains(message_part), qPrintable(report.message));
            QVERIFY(log.contains(QStringLiteral("ERROR: ") + report.message));
        }
    }

    // The meter's own reading of tones made at known levels.
    void analysis_of_real_tones() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        EngineFixture f;
        const auto tone = testing::make_tone_at_lufs(f.dir.path(), QStringLiteral("tone.wav"), -23.0, 10.0);
        QVERIFY2(tone, qPrintable(tone.error));
        auto seen = std::make_shared<RecordingListener>();
        const auto report = run(f.request(JobKind::Analysis, tone.path), seen);
        QCOMPARE(report.status, JobStatus::Success);
        QVERIFY(qAbs(report.analysis->input_i.toDouble() - (-23.0)) <= 0.1);
        QVERIFY(!seen->lines().isEmpty());
    }

    void normalization_outcomes_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("old_output_is_folder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output_after");  // "-": none; "old": unchanged
        QTest::newRow("success replaces") << "meter -20.0 -8.0 3.0;write_last_arg new;exit 0" << false << int(JobStatus::Success)
                                          << QByteArray("new");
        QTest::newRow("exit 2") << "meter -20.0 -8.0 3.0;write_last_arg half;err broken;exit 2" << false << int(JobStatus::Error)
                                << QByteArray("old");
        QTest::newRow("exit 1 by itself") << "meter -20.0 -8.0 3.0;write_last_arg half;exit 1" << false << int(JobStatus::Error)
                                          << QByteArray("old");
        QTest::newRow("replace fails") << "meter -20.0 -8.0 3.0;write_last_arg new;exit 0" << true << int(JobStatus::Error)
                                       << QByteArray("folder");
        QTest::newRow("no tool") << "" << false << int(JobStatus::FileNotFound) << QByteArray("old");
    }
    void normalization_outcomes() {
        QFETCH(QString, script);
        QFETCH(bool, old_output_is_folder);
        QFETCH(int, status);
        QFETCH(QByteArray, output_after);
        EngineFixture f;
        f.use_fake_tool();
        const QString output = f.dir.file(QStringLiteral("song-Normalized.wav"));
        const QString temporary = f.dir.file(QStringLiteral("song-Normalized.temp.wav"));
        if (old_output_is_folder) {
            QVERIFY(QDir().mkpath(output));
            QVERIFY(write_file(output + QStringLiteral("/keep.txt"), "kept"));
        } else {
            QVERIFY(write_file(output, "old"));
        }
        QVERIFY(write_file(temporary, "stale from an earlier run"));
        jobs::JobRequest request = f.request(JobKind::Normalization, f.dir.file(QStringLiteral("song.wav")));
        if (script.isEmpty()) request.ffmpeg = f.dir.file(QStringLiteral("nowhere/ffmpeg"));
        testing::ScopedFakeToolScript scoped(script);
        const auto report = run(request);

        QCOMPARE(int(report.status), status);
        QCOMPARE(report.output_file, output);
        QVERIFY(!QFile::exists(temporary));
        if (output_after == "folder")
            QCOMPARE(read_file(output + QStringLiteral("/keep.txt")), QByteArray("kept"));
        else
            QCOMPARE(read_file(output), output_after);
        const QString log = f.log(JobKind::Normalization);
        QVERIFY(log.startsWith(QStringLiteral("========================")));
        // The command of each run is logged before it starts: without a tool only the input's measurement.
        const QString command = status == int(JobStatus::FileNotFound) ? QStringLiteral("-f f32le pipe:1")
                                                                        : QStringLiteral("loudnorm=I=-14:TP=-1");
        QVERIFY2(log.contains(command), qPrintable(log));
        QCOMPARE(log.contains(QStringLiteral("ERROR: ")), status != int(JobStatus::Success));
        if (status == int(JobStatus::Success)) QVERIFY(report.message.isEmpty());
    }

    // The written file's check takes the values as measured: -14.54 LUFS misses -14 by more than
    // 0.5 LU, although it reads -14.5 to one decimal.
    void written_file_check_takes_the_measured_values_data() {
        QTest::addColumn<QString>("measured");
        QTest::addColumn<bool>("off_target");
        QTest::newRow("0.54 LU off") << "-14.54" << true;
        QTest::newRow("0.46 LU off") << "-14.46" << false;
    }
    void written_file_check_takes_the_measured_values() {
        QFETCH(QString, measured);
        QFETCH(bool, off_target);
        EngineFixture f;
        f.use_fake_tool();
        // The input and the written file measure alike.
        testing::ScopedFakeToolScript scoped(QStringLiteral("meter ") + measured + QStringLiteral(" -8.0 3.0;write_last_arg new;exit 0"));
        jobs::JobRequest request = f.request(JobKind::Normalization, f.dir.file(QStringLiteral("song.wav")));
        request.verify_output = true;
        const auto report = run(request);
        QCOMPARE(report.status, JobStatus::Success);
        QVERIFY(report.output_loudness);
        QCOMPARE(report.output_loudness->texts.input_i, QStringLiteral("-14.5"));
        QCOMPARE(report.output_off_target, off_target);
        // The log has the written file's values to the hundredth.
        QVERIFY2(f.log(JobKind::Normalization).contains(loudness::level_text(report.output_loudness->integrated_lufs, 2) +
                                                        QStringLiteral(" LUFS")),
                 qPrintable(f.log(JobKind::Normalization)));
    }

    void normalization_with_the_real_tool() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        EngineFixture f;
        const auto input = testing::make_noise(f.dir.path(), QStringLiteral("noise.flac"), 6.0, -20);
        QVERIFY2(input, qPrintable(input.error));
        jobs::JobRequest request = f.request(JobKind::Normalization, input.path);
        request.format_name = QStringLiteral("FLAC");
        request.target_lufs = *loudness::TargetValue::from_text(QStringLiteral("-18.5"));
        const auto report = run(request);
        QCOMPARE(report.status, JobStatus::Success);
        QCOMPARE(report.output_file, f.dir.file(QStringLiteral("noise-Normalized.flac")));
        const auto measured = testing::measure_loudness(report.output_file);
        QVERIFY2(measured, qPrintable(measured.error));
        QVERIFY2(qAbs(measured.integrated_lufs - (-18.5)) <= 0.5, qPrintable(QString::number(measured.integrated_lufs)));
    }

    // Cancel through the runner: the child goes, nothing is left, the old output stays.
    void cancel_through_the_runner() {
        EngineFixture f;
        f.use_fake_tool();
        const QString output = f.dir.file(QStringLiteral("song-Normalized.wav"));
        QVERIFY(write_file(output, "old"));
        testing::ScopedFakeToolScript scoped(QStringLiteral("meter -20.0 -8.0 3.0;write_last_arg partial;hang"));
        auto listener = std::make_shared<RecordingListener>();
        jobs::JobRunner runner;
        const jobs::JobId id =
            runner.start(f.request(JobKind::Normalization, f.dir.file(QStringLiteral("song.wav"))), listener);
        QVERIFY(id != 0);
        QTRY_VERIFY(runner.child_recorded(id));
        QTRY_VERIFY(QFile::exists(f.dir.file(QStringLiteral("song-Normalized.temp.wav"))));
        QVERIFY(runner.is_running(id));
        QVERIFY(runner.cancel(id));
        const auto report = listener->wait(testing::ENDS_WITHIN_MS);
        QVERIFY(report);
        QCOMPARE(report->status, JobStatus::Cancel);
        QVERIFY(report->message.isEmpty());
        QVERIFY(runner.wait_all(testing::ENDS_WITHIN_MS));
        QVERIFY(!runner.cancel(id));  // done: nothing to end
        QVERIFY(!QFile::exists(f.dir.file(QStringLiteral("song-Normalized.temp.wav"))));
        QCOMPARE(read_file(output), QByteArray("old"));
        QVERIFY(!f.log(JobKind::Normalization).contains(QStringLiteral("ERROR: ")));
    }

    // Shutting down ends every child, joins every worker, and refuses new jobs until reopened.
    void shut_down_ends_every_job() {
        EngineFixture f;
        f.use_fake_tool();
        testing::ScopedFakeToolScript scoped(QStringLiteral("hang"));
        jobs::JobRunner runner;
        QList<std::shared_ptr<RecordingListener>> listeners;
        for (int i = 0; i < 4; ++i) {
            listeners << std::make_shared<RecordingListener>();
            runner.start(f.request(JobKind::Analysis, f.dir.file(QStringLiteral("in%1.wav").arg(i))), listeners.last());
        }
        QTRY_COMPARE(runner.running(), 4);
        QElapsedTimer clock;
        clock.start();
        runner.shut_down();
        QVERIFY2(clock.elapsed() < testing::ENDS_WITHIN_MS, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(runner.running(), 0);
        for (const auto& l : listeners) QCOMPARE(l->finished_calls(), 1);
        QCOMPARE(runner.start(f.request(JobKind::Analysis, QStringLiteral("x.wav")), listeners.first()), jobs::JobId(0));
        runner.reopen();
        testing::ScopedFakeToolScript quick(MEASURED);
        auto again = std::make_shared<RecordingListener>();
        QVERIFY(runner.start(f.request(JobKind::Analysis, QStringLiteral("x.wav")), again) != 0);
        QCOMPARE(again->wait()->status, JobStatus::Success);
    }

    // Jobs side by side: each its own child, listener and report; whole log entries do not interleave.
    void jobs_side_by_side() {
        EngineFixture f;
        f.use_fake_tool();
        testing::ScopedFakeToolScript scoped(QStringLiteral("err Duration: 00:00:10.00, start: 0;sleep 200;"
                                                            "err size= 1 time=00:00:05.00 bitrate=1;sleep 200;") +
                                             MEASURED);
        jobs::JobRunner runner;
        QList<std::shared_ptr<RecordingListener>> listeners;
        for (int i = 0; i < 6; ++i) {
            listeners << std::make_shared<RecordingListener>();
            jobs::JobRequest r = f.request(JobKind::Analysis, f.dir.file(QStringLiteral("in%1.wav").arg(i)));
            r.log_writes = jobs::LogWrites::WholeEntry;
            runner.start(r, listeners.last());
        }
        QVERIFY(runner.wait_all(20000));
        for (int i = 0; i < listeners.size(); ++i) {
            const auto report = listeners[i]->wait(0);
            QVERIFY(report);
            QCOMPARE(report->status, JobStatus::Success);
            QCOMPARE(report->input, f.dir.file(QStringLiteral("in%1.wav").arg(i)));
            const auto progress = listeners[i]->progress();
            QVERIFY(!progress.isEmpty());
            QVERIFY(std::any_of(progress.begin(), progress.end(), [](const jobs::JobProgress& p) { return p.fraction() == 0.5; }));
        }
        // Each entry stands whole: its banner, then its own command and output before the next banner.
        const QStringList entries =
            f.log(JobKind::Analysis).split(QStringLiteral("========================\n"), Qt::SkipEmptyParts);
        int with_command = 0;
        for (const QString& entry : entries) {
            if (!entry.contains(QStringLiteral(" -i "))) continue;
            ++with_command;
            QCOMPARE(entry.count(QStringLiteral(" -i ")), 1);
            QVERIFY(entry.contains(QStringLiteral("Loudness range: 3.2")));
        }
        QCOMPARE(with_command, 6);
    }

    void progress_lines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("duration");  // -1: none
        QTest::addColumn<double>("position");  // -1: none
        QTest::newRow("duration") << "  Duration: 00:10:00.50, start: 0.000000, bitrate: 1536 kb/s" << 600.5 << -1.0;
        QTest::newRow("hours") << "  Duration: 01:02:03.00, start: 0" << 3723.0 << -1.0;
        QTest::newRow("not available") << "  Duration: N/A, bitrate: N/A" << -1.0 << -1.0;
        QTest::newRow("progress") << "size=    1024kB time=00:01:30.25 bitrate= 93.0kbits/s speed=45x" << -1.0 << 90.25;
        QTest::newRow("progress without time") << "size=N/A time=N/A bitrate=N/A" << -1.0 << -1.0;
        QTest::newRow("metadata named time") << "    title           : time=later" << -1.0 << -1.0;
    }
    void progress_lines() {
        QFETCH(QString, line);
        QFETCH(double, duration);
        QFETCH(double, position);
        const auto d = tools::duration_from_line(line);
        const auto p = tools::position_from_line(line);
        QCOMPARE(d.has_value(), duration >= 0);
        QCOMPARE(p.has_value(), position >= 0);
        if (d) QCOMPARE(*d, duration);
        if (p) QCOMPARE(*p, position);
    }
};

QTEST_GUILESS_MAIN(TestJobs)
#include "test_jobs.moc"
