// The batch's engine without a window: the list and its duplicate rule, the folder scan, the plan's
// rules for each file, shards, the engine's scheduling through the real runner (the fake tool), the
// CSV read back, and the album's loudness against ffmpeg's own meter on the files played one after another.

#include "core/batch/album.h"
#include "core/batch/batch_csv.h"
#include "core/batch/batch_engine.h"
#include "core/batch/batch_list.h"
#include "core/batch/batch_plan.h"
#include "core/batch/batch_table_model.h"
#include "core/batch/result_json.h"
#include "core/batch/results_file.h"
#include "core/jobs/workers.h"
#include "core/meter/gating.h"
#include "core/loudness/file_names.h"
#include "core/tools/tools.h"
#include "csv_reader.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "process_check.h"
#include "test_audio.h"
#include "work_dir.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace loudwise;
using batch::Disposition;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Runs the album's measurement of `path` to its end on this thread.
jobs::JobReport measure(const QString& path) {
    struct Quiet final : jobs::JobListener {
        void job_lines(const QStringList&) override {}
        void job_finished(const jobs::JobReport&) override {}
    } listener;
    jobs::JobRequest request;
    request.kind = jobs::JobKind::BlockMeasurement;
    request.input = path;
    request.ffmpeg = testing::real_ffmpeg_path();
    tools::ChildSlot slot;
    return jobs::run_job(request, listener, slot);
}

// `first` then `second`, one programme, written as WAV by ffmpeg's concat filter.
QString concatenate(const QString& dir, const QString& first, const QString& second) {
    const QString out = dir + QStringLiteral("/both.wav");
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(testing::real_ffmpeg_path(),
            {QStringLiteral("-y"), QStringLiteral("-i"), first, QStringLiteral("-i"), second,
             QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), out});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? out : QString();
}

QString disposition_name(Disposition d) {
    switch (d) {
    case Disposition::Run: return QStringLiteral("run");
    case Disposition::Replace: return QStringLiteral("replace");
    case Disposition::KeepOutput: return QStringLiteral("keep");
    case Disposition::DoneBefore: return QStringLiteral("done");
    case Disposition::OwnOutput: return QStringLiteral("own");
    case Disposition::OtherShard: return QStringLiteral("other-shard");
    case Disposition::Missing: return QStringLiteral("missing");
    case Disposition::NotAFile: return QStringLiteral("not-a-file");
    case Disposition::Unreadable: return QStringLiteral("unreadable");
    case Disposition::SameOutput: return QStringLiteral("same-output");
    case Disposition::OutputIsInput: return QStringLiteral("output-is-input");
    }
    return {};
}

// Records what the engine tells, in order, and that it tells it on the test's thread.
struct Recorder final : batch::BatchListener {
    QStringList finished;  // "<input base name> <status>"
    QStringList started;
    int batch_finished_calls = 0;
    bool cancelled = false;
    bool off_thread = false;
    void file_started(int index, batch::BatchStep) override {
        off_thread |= QThread::currentThread() != qApp->thread();
        started << QString::number(index);
    }
    void file_finished(int, const batch::FileResult& r) override {
        off_thread |= QThread::currentThread() != qApp->thread();
        finished << loudness::base_name(r.input) + QLatin1Char(' ') + jobs::status_word(r.status);
    }
    void batch_finished(bool was_cancelled) override {
        ++batch_finished_calls;
        cancelled = was_cancelled;
    }
};

}  // namespace

class TestBatchEngine : public QObject {
    Q_OBJECT
private slots:
    void duplicates_are_added_once() {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.wav"));
        const QString b = dir.filePath(QStringLiteral("sub/b.flac"));
        touch(a);
        touch(b);
#ifdef Q_OS_WIN
        // A link made here would be a shortcut (.lnk), a file of its own: the same name in other letters.
        const QString a_again = dir.filePath(QStringLiteral("A.WAV"));
#else
        const QString a_again = dir.filePath(QStringLiteral("link.wav"));
        QFile::link(a, a_again);
#endif
        batch::BatchList list;
        // The same file by another spelling, through a link (Windows: in capitals), and twice in one call.
        const auto first = list.add({a, b, dir.filePath(QStringLiteral("sub/../a.wav")), a});
        QCOMPARE(first.added, 2);
        QCOMPARE(first.duplicates, 2);
        const auto second = list.add({a_again, dir.filePath(QStringLiteral("new.wav"))});
        QCOMPARE(second.added, 1);  // a file that does not exist yet counts by its path
        QCOMPARE(second.duplicates, 1);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).input, a);
        // Removed files can come back; the others stay in their order.
        list.remove_ids({list.at(0).id});
        QCOMPARE(list.add({a}).added, 1);
        QCOMPARE(list.at(0).input, b);
        QCOMPARE(list.at(2).input, a);
        list.clear();
        QCOMPARE(list.add({a, b}).added, 2);
    }

    void folder_scan() {
        QTemporaryDir dir;
        for (const char* name : {"one.wav", "Two.MP3", "three.flac", "four.m4a", "five.ogg", "six.aac", "notes.txt",
                                 "cover.jpg", "one-Normalized.wav", "one-Normalized.temp.wav", "deep/seven.wav",
                                 "deep/deeper/eight.flac"})
            touch(dir.filePath(QLatin1String(name)));
        const auto names = [&](const QStringList& paths) {
            QStringList out;
            for (const QString& p : paths) out << QDir(dir.path()).relativeFilePath(p);
            return out;
        };
        QCOMPARE(names(batch::scan_folder(dir.path(), false)),
                 (QStringList{"Two.MP3", "five.ogg", "four.m4a", "one.wav", "six.aac", "three.flac"}));
        QCOMPARE(names(batch::scan_folder(dir.path(), true)),
                 (QStringList{"Two.MP3", "deep/deeper/eight.flac", "deep/seven.wav", "five.ogg", "four.m4a", "one.wav",
                              "six.aac", "three.flac"}));
        QCOMPARE(batch::scan_folder(dir.path(), true, 3).size(), 3);  // bounded
    }

    void own_file_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        QTest::newRow("an input") << "song.wav" << false;
        QTest::newRow("an output") << "song-Normalized.flac" << true;
        QTest::newRow("the window's temporary file") << "song-Normalized.temp.wav" << true;
        QTest::newRow("the short temporary file") << "song-Norm.temp.wav" << true;
        QTest::newRow("a run's temporary file") << "song-Normalized.0a1b2c3d.temp.m4a" << true;
        QTest::newRow("a run's short temporary file") << "song.0a1b2.temp.wav" << true;
        QTest::newRow("a tagging's working copy") << "song.loudwise-tags.0123abcd.temp.flac" << true;
        QTest::newRow("in capitals") << "SONG-Normalized.0A1B2C3D.TEMP.WAV" << true;
        QTest::newRow("a name that only looks alike") << "song-Normalizedx.wav" << false;
        QTest::newRow("a temporary-looking name of someone else") << "song.temp.wav" << false;
        QTest::newRow("a folder named like an output") << "x-Normalized/song.wav" << false;
    }
    void own_file_names() {
        QFETCH(QString, name);
        QTEST(loudness::is_own_file_name(name, tools::PathRule::Posix), "own");
    }

    // Each run its own temporary file, recognised as the program's own, fitting where the output fits.
    void run_temporary_files() {
        const QString token = loudness::new_run_token();
        QCOMPARE(token.size(), loudness::RUN_TOKEN_LENGTH);
        QVERIFY(token != loudness::new_run_token());
        const QString output = QStringLiteral("/m/song-Normalized.wav");
        const QString temporary = loudness::run_temporary_file(output, token, tools::PathRule::Posix);
        QCOMPARE(temporary, QStringLiteral("/m/song-Normalized.") + token + QStringLiteral(".temp.wav"));
        QVERIFY(loudness::is_own_file_name(temporary, tools::PathRule::Posix));
        const QString long_output = QStringLiteral("/m/") + QString(240, u'a') + QStringLiteral("-Normalized.wav");
        const QString short_temporary = loudness::run_temporary_file(long_output, token, tools::PathRule::Posix);
        QCOMPARE(loudness::base_name(short_temporary).size(), loudness::base_name(long_output).size());
        QVERIFY(loudness::is_own_file_name(short_temporary, tools::PathRule::Posix));
    }

    void plan_settles_each_file_data() {
        QTest::addColumn<QStringList>("files");  // made in order; "dir:" a folder, "fifo:" a pipe, "gone:" not made
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("skip_own");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("two inputs, one output: the first writes it")
            << QStringList{"a.wav", "a.flac", "b.ogg"} << none << true << true << false
            << QStringList{"run", "same-output 0", "run"};
        QTest::newRow("an analysis writes nothing, so nothing collides")
            << QStringList{"a.wav", "a.flac"} << none << false << true << false << QStringList{"run", "run"};
        QTest::newRow("an existing output: kept, or replaced")
            << QStringList{"a.wav", "a-Normalized.wav", "b.wav"} << QStringList{"a.wav", "b.wav"} << true << false
            << false << QStringList{"keep", "run"};
        QTest::newRow("an existing output replaced")
            << QStringList{"a.wav", "a-Normalized.wav"} << QStringList{"a.wav"} << true << true << false
            << QStringList{"replace"};
        QTest::newRow("an output that would replace another input")
            << QStringList{"a.wav", "a-Normalized.wav"} << none << true << true << false
            << QStringList{"output-is-input 1", "run"};
        QTest::newRow("own outputs given again are skipped, and may be replaced")
            << QStringList{"a.wav", "a-Normalized.wav", "a-Normalized.1234abcd.temp.wav"} << none << true << true
            << true << QStringList{"replace", "own", "own"};
        QTest::newRow("an analysis reads own outputs")
            << QStringList{"a-Normalized.wav"} << none << false << true << true << QStringList{"run"};
        QTest::newRow("what cannot be read fails, and writes nothing")
            << QStringList{"gone:a.wav", "dir:b.wav", "fifo:c.wav", "a.flac"} << none << true << true << true
            << QStringList{"missing", "not-a-file", "not-a-file", "run"};
    }
    void plan_settles_each_file() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, inputs);
        QFETCH(bool, normalize);
        QFETCH(bool, replace);
        QFETCH(bool, skip_own);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QStringList paths;
        for (const QString& entry : files) {
            const QString name = entry.section(QLatin1Char(':'), -1);
            const QString path = dir.filePath(name);
            if (entry.startsWith(QLatin1String("dir:"))) {
                QVERIFY(QDir().mkpath(path));
            } else if (entry.startsWith(QLatin1String("fifo:"))) {
#ifdef Q_OS_WIN
                QSKIP("no named pipes in the file system here");
#else
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
            } else if (!entry.startsWith(QLatin1String("gone:"))) {
                touch(path);
            }
            if (inputs.isEmpty() || inputs.contains(name)) paths << path;
        }
        batch::BatchSettings settings;
        settings.mode = normalize ? batch::BatchMode::Normalize : batch::BatchMode::Analyze;
        settings.format_name = QStringLiteral("WAV");
        const auto action = batch::make_file_action(settings, paths);
        batch::PlanRules rules;
        rules.existing = replace ? batch::ExistingOutputs::Replace : batch::ExistingOutputs::Skip;
        rules.skip_own_outputs = skip_own;
        QStringList got;
        for (const auto& e : batch::plan_files(paths, *action, rules))
            got << disposition_name(e.what) + (e.other >= 0 ? QStringLiteral(" %1").arg(e.other) : QString());
        QCOMPARE(got, expected);
    }

    void unreadable_input_fails() {
#ifdef Q_OS_WIN
        QSKIP("read permission is an ACL there");
#else
        if (::geteuid() == 0) QSKIP("root reads every file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.wav"));
        touch(path);
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        batch::BatchSettings settings;
        const auto plan = batch::plan_files({path}, *batch::make_file_action(settings, {path}), {});
        QCOMPARE(disposition_name(plan[0].what), QStringLiteral("unreadable"));
#endif
    }

    // A shard is the path's alone: the same on every machine, every file in exactly one, and fair.
    void shards() {
        QCOMPARE(batch::shard_of(QStringLiteral("music/a.wav"), 4), 0);
        QCOMPARE(batch::shard_of(QStringLiteral("music/a.wav"), 7), 1);
        QCOMPARE(batch::shard_of(QStringLiteral("/srv/archive/2019/take 1.flac"), 7), 5);
        QCOMPARE(batch::shard_of(QStringLiteral("\u00dcn\u00efcode/\u00df.ogg"), 4), 3);
        QCOMPARE(batch::shard_of(QStringLiteral("./music//a.wav"), 4), 0);  // spelt another way, the same path
        int counts[4] = {};
        for (int i = 0; i < 400; ++i) ++counts[batch::shard_of(QStringLiteral("in/f%1.wav").arg(i), 4)];
        for (const int c : counts) QVERIFY2(c > 70 && c < 130, qPrintable(QString::number(c)));

        // Collisions are settled over every shard alike: the second of a pair fails in whichever shard it is.
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 40; ++i) {
            paths << dir.filePath(QStringLiteral("f%1.wav").arg(i)) << dir.filePath(QStringLiteral("f%1.flac").arg(i));
            touch(paths[paths.size() - 2]);
            touch(paths.back());
        }
        batch::BatchSettings settings;
        settings.mode = batch::BatchMode::Normalize;
        settings.format_name = QStringLiteral("WAV");
        const auto action = batch::make_file_action(settings, paths);
        QList<int> mine(paths.size(), 0);
        for (int k = 0; k < 3; ++k) {
            batch::PlanRules rules;
            rules.shard = {k, 3};
            const auto plan = batch::plan_files(paths, *action, rules);
            for (int i = 0; i < paths.size(); ++i) {
                const Disposition d = plan[std::size_t(i)].what;
                QCOMPARE(d == Disposition::SameOutput, i % 2 == 1);
                if (plan[std::size_t(i)].mine) ++mine[i];
                QCOMPARE(d == Disposition::OtherShard, !plan[std::size_t(i)].mine && i % 2 == 0);
            }
        }
        QCOMPARE(mine, QList<int>(paths.size(), 1));
    }

    void output_folder_mirrors_the_inputs() {
        // The root as this system writes an absolute path ("/" here, "C:/" on Windows).
        const QString r = QDir::cleanPath(QFileInfo(QStringLiteral("/")).absoluteFilePath());
        const QString root = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
        auto at = [&root](const char* path) { return root + QLatin1String(path); };
        QCOMPARE(batch::common_folder({at("a/b/c/x.wav"), at("a/b/d/y.wav"), at("a/b/z.wav")}), at("a/b"));
        QCOMPARE(batch::common_folder({at("a/bc/x.wav"), at("a/b/y.wav")}), at("a"));
        QCOMPARE(batch::common_folder({at("a/x.wav")}), at("a"));
        QCOMPARE(batch::common_folder({at("x.wav"), at("a/y.wav")}), root);
        batch::BatchSettings settings;
        settings.mode = batch::BatchMode::Normalize;
        settings.format_name = QStringLiteral("FLAC");
        settings.output_folder = at("out");
        const QStringList inputs = {at("music/rock/a.wav"), at("music/jazz/live/b.mp3")};
        const auto action = batch::make_file_action(settings, inputs);
        QCOMPARE(action->output_file(inputs[0]), at("out/rock/a-Normalized.flac"));
        QCOMPARE(action->output_file(inputs[1]), at("out/jazz/live/b-Normalized.flac"));
        // The job writes there, through a temporary file of its own beside the output.
        const auto request = action->request(inputs[1], nullptr);
        QVERIFY(request);
        QCOMPARE(request->output_file, at("out/jazz/live/b-Normalized.flac"));
        QVERIFY(request->temporary_file.startsWith(at("out/jazz/live/b-Normalized.")));
        QVERIFY(loudness::is_own_file_name(request->temporary_file));
    }

    // Inputs as a command line gives them: files, folders scanned, each file once however spelt.
    void collected_inputs() {
        QTemporaryDir dir;
        for (const char* name : {"a.wav", "sub/b.flac", "sub/b-Normalized.wav", "sub/deep/c.ogg", "notes.txt"})
            touch(dir.filePath(QLatin1String(name)));
        const QString a = dir.filePath(QStringLiteral("a.wav"));
        const auto got = batch::collect_inputs({a, dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("./a.wav")),
                                                dir.filePath(QStringLiteral("sub/b.flac")), dir.filePath(QStringLiteral("gone.wav"))},
                                               true, 100);
        QCOMPARE(got.files, (QStringList{a, dir.filePath(QStringLiteral("sub/b.flac")), dir.filePath(QStringLiteral("sub/deep/c.ogg")),
                                         dir.filePath(QStringLiteral("gone.wav"))}));
        QCOMPARE(got.duplicates, 2);
        QVERIFY(!got.too_many);
        QCOMPARE(batch::collect_inputs({dir.filePath(QStringLiteral("sub"))}, false, 100).files.size(), 1);
        const auto bounded = batch::collect_inputs({dir.path()}, true, 2);
        QCOMPARE(bounded.files.size(), 2);
        QVERIFY(bounded.too_many);
    }

    // Through the real runner with the fake tool: each file is told once, as it ends (a slow first
    // file holds nobody back), on the engine's thread; what the plan settles comes first.
    void engine_tells_each_file_as_it_ends() {
        QTemporaryDir dir;
        QStringList inputs;
        for (const char* name : {"slow.wav", "b.wav", "c.wav", "d.wav", "e.wav", "gone.wav"}) {
            inputs << dir.filePath(QLatin1String(name));
            if (QLatin1String(name) != QLatin1String("gone.wav")) touch(inputs.back());
        }
        // The first file's tool goes on only when the test says so.
        const QString go = dir.filePath(QStringLiteral("go"));
        testing::ScopedFakeToolScript script(QStringLiteral("when_arg slow wait_file %1;meter -20.0 -3.0 2.0").arg(go));
        batch::BatchSettings settings;
        settings.ffmpeg = testing::fake_tool_path();
        const auto action = batch::make_file_action(settings, inputs);
        auto plan = batch::plan_files(inputs, *action, {});
        jobs::JobRunner runner;
        batch::BatchEngine engine(runner);
        Recorder recorder;
        batch::RunOptions options;
        options.jobs_at_once = 2;
        QVERIFY(engine.start(inputs, plan, action, options, recorder));
        QCOMPARE(recorder.finished, QStringList{"gone.wav Error"});  // before any job
        QCOMPARE(engine.files_total(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished.size(), 5, testing::ENDS_WITHIN_MS);
        QVERIFY(!recorder.finished.contains(QStringLiteral("slow.wav Success")));
        QVERIFY(engine.running());
        touch(go);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.batch_finished_calls, 1, testing::ENDS_WITHIN_MS);
        QCOMPARE(recorder.finished.size(), 6);
        QCOMPARE(recorder.finished.last(), QStringLiteral("slow.wav Success"));
        QCOMPARE(recorder.finished.count(QStringLiteral("b.wav Success")), 1);
        QVERIFY(!recorder.off_thread);
        QVERIFY(!recorder.cancelled);
        QCOMPARE(engine.fraction_done(), 1.0);
        QCOMPARE(engine.files_finished(), 6);
    }

    // Cancel: the running files end as cancelled, the rest are not told, nothing is left behind.
    void engine_cancel() {
        QTemporaryDir dir;
        QStringList inputs;
        for (int i = 0; i < 5; ++i) {
            inputs << dir.filePath(QStringLiteral("f%1.wav").arg(i));
            touch(inputs.back());
        }
        testing::ScopedFakeToolScript script(QStringLiteral("meter -20.0 -3.0 2.0;write_last_arg partial;hang"));
        batch::BatchSettings settings;
        settings.mode = batch::BatchMode::Normalize;
        settings.format_name = QStringLiteral("WAV");
        settings.target_lufs = loudness::LUFS_TARGET_LIMITS.default_target;
        settings.target_true_peak = loudness::TRUE_PEAK_TARGET_LIMITS.default_target;
        settings.ffmpeg = testing::fake_tool_path();
        const auto action = batch::make_file_action(settings, inputs);
        jobs::JobRunner runner;
        batch::BatchEngine engine(runner);
        Recorder recorder;
        batch::RunOptions options;
        options.jobs_at_once = 2;
        QVERIFY(engine.start(inputs, batch::plan_files(inputs, *action, {}), action, options, recorder));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.path()).entryList({QStringLiteral("*.temp.wav")}, QDir::Files).size(), 2, testing::ENDS_WITHIN_MS);
        engine.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.batch_finished_calls, 1, testing::ENDS_WITHIN_MS);
        QVERIFY(recorder.cancelled);
        recorder.finished.sort();
        QCOMPARE(recorder.finished, (QStringList{"f0.wav Cancel", "f1.wav Cancel"}));
        QCOMPARE(recorder.started.size(), 2);
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*-Normalized*")}, QDir::Files).isEmpty());
        if (testing::can_list_processes()) QVERIFY(testing::live_processes_mentioning(dir.path()).isEmpty());
    }

    // A results file survives what a killed run leaves and a second writer: every record stays a whole
    // line, and only a success with the same settings, size and modification time counts as done.
    void results_file_round_trip() {
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.wav"));
        const QString other = dir.filePath(QStringLiteral("other.wav"));
        touch(input);
        touch(other);
        const QString path = dir.filePath(QStringLiteral("deeper/results.jsonl"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile cut(path);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write("{\"file\":\"in.wav\",\"status\":\"Succ");  // a run killed in the middle of a line
        }
        const batch::RecordContext context{QStringLiteral("abc"), QStringLiteral("9.9"), QStringLiteral("5.1")};
        auto record = [&](const QString& file, const QString& status, const QString& hash) {
            batch::FileResult r;
            r.input = file;
            r.status = status == QLatin1String("Success") ? jobs::JobStatus::Success : jobs::JobStatus::Error;
            const QFileInfo info(file);
            batch::RecordContext c = context;
            c.settings_hash = hash;
            return batch::result_record(batch::result_json(r, {}, {}), info.size(), batch::modification_ms(info), c);
        };
        batch::ResultsFile a, b;
        QVERIFY(a.open(path, nullptr));
        QVERIFY(b.open(path, nullptr));
        for (int i = 0; i < 100; ++i) {
            QVERIFY(a.append(record(QStringLiteral("a%1.wav").arg(i), QStringLiteral("Success"), QStringLiteral("abc"))));
            QVERIFY(b.append(record(QStringLiteral("b%1.wav").arg(i), QStringLiteral("Success"), QStringLiteral("abc"))));
        }
        QVERIFY(a.append(record(input, QStringLiteral("Success"), QStringLiteral("abc"))));
        QVERIFY(a.append(record(other, QStringLiteral("Success"), QStringLiteral("another"))));
        QVERIFY(a.append(record(other, QStringLiteral("Error"), QStringLiteral("abc"))));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 1 + 203 + 1);  // the cut line, the records, the end
        for (qsizetype i = 1; i < lines.size() - 1; ++i) QVERIFY2(QJsonDocument::fromJson(lines[i]).isObject(), lines[i].constData());
        QVERIFY(QJsonDocument::fromJson(lines[1]).object().contains(QStringLiteral("input_mtime_ms")));

        batch::DoneRecords done;
        QVERIFY(done.read(path, QStringLiteral("abc"), nullptr));
        QCOMPARE(done.size(), 201);
        QVERIFY(done.contains(input, QFileInfo(input)));
        QVERIFY(!done.contains(other, QFileInfo(other)));  // another setting, or not a success
        // The file changed since: done no more.
        QFile grow(input);
        QVERIFY(grow.open(QIODevice::Append));
        grow.write("more");
        grow.close();
        QVERIFY(!done.contains(input, QFileInfo(input)));
        batch::DoneRecords none;
        QVERIFY(none.read(dir.filePath(QStringLiteral("no such.jsonl")), QStringLiteral("abc"), nullptr));
        QCOMPARE(none.size(), 0);
    }

    void csv_reads_back() {
        // A comma-decimal locale must not reach the numbers.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTemporaryDir dir;
        const QString odd = dir.filePath(QStringLiteral("<b>a</b>, \"quoted\"\nname.wav"));
        batch::BatchTableModel model;
        model.add({odd, dir.filePath(QStringLiteral("plain.wav"))});
        // A name that looks like markup shows as it is in its tooltip.
        QVERIFY(model.index(0, batch::COLUMN_FILE).data(Qt::ToolTipRole).toString().contains(odd.toHtmlEscaped()));
        batch::BatchRow& row = model.row(0);
        row.duration_s = 62.5;
        row.status = batch::RowStatus::Done;
        row.ended = jobs::JobStatus::Success;
        row.input_values = loudness::AnalysisResult{QStringLiteral("-20.31"), QStringLiteral("-3.20"), QStringLiteral("4.10")};
        row.gain_db = 6.3149;
        row.output_i = QStringLiteral("-14.02");
        row.output_file = dir.filePath(QStringLiteral("out.wav"));
        model.row(1).status = batch::RowStatus::Failed;
        model.row(1).ended = jobs::JobStatus::FileNotFound;
        model.row(1).message = QStringLiteral("The analysis failed; ffmpeg said \"no\"");

        const auto records = testing::parse_csv(batch::csv_document(model.export_records()));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].size(), int(batch::COLUMN_COUNT));
        // Fixed names and the command line's status words, whatever the language, for scripts.
        QCOMPARE(records[0], (QStringList{"file", "duration_s", "status", "integrated_lufs", "true_peak_dbtp",
                                          "loudness_range_lu", "gain_db", "output_integrated_lufs",
                                          "output_true_peak_dbtp", "output", "message"}));
        QCOMPARE(records[1][batch::COLUMN_STATUS], QStringLiteral("Success"));
        QCOMPARE(records[2][batch::COLUMN_STATUS], QStringLiteral("FileNotFound"));
        QCOMPARE(records[1][batch::COLUMN_FILE], odd);
        QCOMPARE(records[1][batch::COLUMN_DURATION], QStringLiteral("62.50"));
        QCOMPARE(records[1][batch::COLUMN_INPUT_I], QStringLiteral("-20.31"));
        QCOMPARE(records[1][batch::COLUMN_INPUT_LRA], QStringLiteral("4.10"));
        QCOMPARE(records[1][batch::COLUMN_GAIN], QStringLiteral("+6.31"));
        QCOMPARE(records[1][batch::COLUMN_OUTPUT_I], QStringLiteral("-14.02"));
        QCOMPARE(records[1][batch::COLUMN_OUTPUT_FILE], row.output_file);
        QCOMPARE(records[2][batch::COLUMN_DURATION], QString());
        QCOMPARE(records[2][batch::COLUMN_MESSAGE], model.row(1).message);
    }

    // Blocks at two levels 20 LU apart: gated one by one each file reads its own level, but as one
    // programme the quiet file's blocks fall under the relative gate and the album reads the loud one.
    void album_is_gated_as_one_programme() {
        const std::vector<float> loud(100, -20.0f), quiet(100, -40.0f), silent(50, -120.0f);
        const auto g = batch::album_gain({&loud, &quiet, &silent}, {-21.0, -41.0}, -14.0, -1.0);
        QVERIFY(g);
        QVERIFY(qAbs(g->loudness_lufs - -20.0) < 1e-6);
        QVERIFY(qAbs(g->gain_db - 6.0) < 1e-6);
        QVERIFY(!g->peak_limited);
        // Equal power, 10 LU apart: the quiet blocks sit just above the gate and count.
        const std::vector<float> mid(100, -29.0f);
        const auto both = meter::gated_loudness({loud, mid});
        QVERIFY(both);
        QVERIFY(qAbs(both->lufs - (-0.691 + 10 * std::log10((std::pow(10, (-20 + 0.691) / 10) +
                                                         std::pow(10, (-29 + 0.691) / 10)) / 2))) < 1e-4);
        // The loudest true peak holds the gain back for every file alike.
        const auto limited = batch::album_gain({&loud}, {-3.0}, -14.0, -1.0);
        QVERIFY(limited && limited->peak_limited);
        QVERIFY(qAbs(limited->gain_db - 2.0) < 1e-6);
        QVERIFY(!batch::album_gain({&silent}, {}, -14.0, -1.0));
    }

    void album_matches_the_meter_on_the_files_played_in_a_row_data() {
        QTest::addColumn<double>("quiet_dbfs");
        QTest::newRow("10 dB apart: both count") << -30.0;
        QTest::newRow("20 dB apart: the quiet file is gated out") << -40.0;
    }
    void album_matches_the_meter_on_the_files_played_in_a_row() {
        QFETCH(double, quiet_dbfs);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        QTemporaryDir dir;
        // Long enough that the tool's lines outgrow the output a run keeps (its head and tail).
        const auto loud = testing::make_sine(dir.path(), QStringLiteral("loud.wav"), 240.0, 1000, -20);
        const auto quiet = testing::make_sine(dir.path(), QStringLiteral("quiet.flac"), 8.0, 1000, quiet_dbfs, 2, 44100);
        QVERIFY2(loud, qPrintable(loud.error));
        QVERIFY2(quiet, qPrintable(quiet.error));
        const auto a = measure(loud.path);
        const auto b = measure(quiet.path);
        QVERIFY2(a.status == jobs::JobStatus::Success, qPrintable(a.message));
        QVERIFY2(b.status == jobs::JobStatus::Success, qPrintable(b.message));
        QVERIFY(a.loudness && b.loudness);
        const auto a_span = a.loudness->curves->blocks(), b_span = b.loudness->curves->blocks();
        const std::vector<float> a_blocks(a_span.begin(), a_span.end()), b_blocks(b_span.begin(), b_span.end());
        // 240 s hold 2397 full blocks (a new one every 100 ms once 400 ms are in).
        QCOMPARE(a_blocks.size(), std::size_t(2397));
        QVERIFY(qAbs(a.loudness->integrated_lufs - -20.0) < 0.1);

        const QString both = concatenate(dir.path(), loud.path, quiet.path);
        QVERIFY(!both.isEmpty());
        const auto reference = testing::measure_loudness(both);
        QVERIFY2(reference, qPrintable(reference.error));
        const auto album = batch::album_gain({&a_blocks, &b_blocks},
                                             {a.loudness->true_peak_dbtp, b.loudness->true_peak_dbtp}, -14.0, -1.0);
        QVERIFY(album);
        qInfo("album %.3f LUFS, the meter on both in a row %.3f LUFS", album->loudness_lufs, reference.integrated_lufs);
        QVERIFY2(qAbs(album->loudness_lufs - reference.integrated_lufs) <= 0.1,
                 qPrintable(QStringLiteral("album %1, meter on both %2").arg(album->loudness_lufs).arg(reference.integrated_lufs)));
    }
};

QTEST_GUILESS_MAIN(TestBatchEngine)
#include "test_batch_engine.moc"
