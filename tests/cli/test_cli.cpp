// loudwise-cli as a user runs it: the real ffmpeg on generated audio, the fake tool for an
// interrupt in the middle of a run.

#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "csv_reader.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "media_probe.h"
#include "fault_bounds.h"
#include "process_check.h"
#include "test_audio.h"
#include "work_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#ifndef Q_OS_WIN
#include <sys/stat.h>

#include <csignal>
#endif

using namespace loudwise;

namespace {

struct CliRun {
    int exit_code = -1;
    QString out;
    QString err;
    QList<QJsonObject> objects;  // stdout parsed as one JSON object a line (when every line is one)
    bool all_lines_json = false;
};

void start_cli(QProcess& p, const QStringList& args) {
    p.setProgram(QStringLiteral(LOUDWISE_CLI));
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
}

CliRun finish(QProcess& p, int timeout_ms) {
    CliRun r;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        qWarning("loudwise-cli did not end within %d ms", timeout_ms);
    }
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
#ifdef Q_OS_WIN
    // Lines as the program wrote them in text mode, which ends them with CR LF there.
    r.out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    r.err.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    r.all_lines_json = true;
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject()) r.all_lines_json = false;
        r.objects << doc.object();
    }
    return r;
}

CliRun cli(const QStringList& args, int timeout_ms = 120000) {
    QProcess p;
    start_cli(p, args);
    return finish(p, timeout_ms);
}

QJsonObject by_file(const CliRun& run, const QString& file) {
    for (const QJsonObject& o : run.objects)
        if (o.value(QStringLiteral("file")).toString() == file) return o;
    return {};
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A working directory with the language files, as the program finds them beside options.ini.
struct CliFixture {
    testing::ScopedWorkingDir dir;
    CliFixture() { testing::copy_languages(dir.path()); }
};

// Makes the files of a case in `dir`, each entry "kind:name[:arg]": tone (a 2 s tone at arg LUFS,
// default -20), copy (of the file arg), junk (no audio), fifo (a named pipe), dir (a folder), file
// (a few bytes, for an output that exists).
bool make_files(const QString& dir, const QStringList& entries) {
    for (const QString& entry : entries) {
        const QStringList part = entry.split(QLatin1Char(':'));
        const QString kind = part.value(0), name = part.value(1), arg = part.value(2);
        const QString path = dir + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        bool ok = true;
        if (kind == QLatin1String("tone")) {
            const auto t = testing::make_tone_at_lufs(QFileInfo(path).absolutePath(), QFileInfo(path).fileName(),
                                                      arg.isEmpty() ? -20.0 : arg.toDouble(), 2.0);
            ok = bool(t);
            if (!ok) qWarning("%s", qPrintable(t.error));
        } else if (kind == QLatin1String("copy")) {
            ok = QFile::copy(dir + QLatin1Char('/') + arg, path);
        } else if (kind == QLatin1String("junk") || kind == QLatin1String("file")) {
            QFile f(path);
            ok = f.open(QIODevice::WriteOnly) && f.write(kind == QLatin1String("junk") ? "no audio\n" : "old") > 0;
        } else if (kind == QLatin1String("dir")) {
            ok = QDir().mkpath(path);
        } else if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_WIN
            ok = false;
#else
            ok = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#endif
        }
        if (!ok) return false;
    }
    return true;
}

// The files below `dir` (relative, sorted), without the working directory's own.
QStringList files_below(const QString& dir) {
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(dir).relativeFilePath(it.next());
        if (!name.startsWith(QLatin1String("lang/")) && !name.endsWith(QLatin1String(".log"))) names << name;
    }
    names.sort();
    return names;
}

const QStringList JSON_KEYS = {"file", "integrated_lufs", "loudness_range_lu", "message",
                               "output", "status", "true_peak_dbtp"};

}  // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void analyze_prints_the_measured_values() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        const auto loud = testing::make_tone_at_lufs(f.dir.path(), QStringLiteral("loud.wav"), -16.0, 6.0);
        const auto quiet = testing::make_tone_at_lufs(f.dir.path(), QStringLiteral("quiet tone.flac"), -30.0, 6.0);
        QVERIFY2(loud && quiet, qPrintable(loud.error + quiet.error));

        const CliRun run = cli({QStringLiteral("analyze"), loud.path, quiet.path, QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.all_lines_json, qPrintable(run.out));
        QCOMPARE(run.objects.size(), 2);
        QCOMPARE(run.objects[0].keys(), JSON_KEYS);
        const struct { QString path; double lufs; } expected[] = {{loud.path, -16.0}, {quiet.path, -30.0}};
        for (const auto& e : expected) {
            const QJsonObject o = by_file(run, e.path);
            QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("Success"));
            QVERIFY2(qAbs(o.value(QStringLiteral("integrated_lufs")).toDouble() - e.lufs) <= 0.1, qPrintable(run.out));
            // A steady sine: its true peak is its level, its range none.
            QVERIFY(qAbs(o.value(QStringLiteral("true_peak_dbtp")).toDouble() - e.lufs) <= 0.3);
            QVERIFY(qAbs(o.value(QStringLiteral("loudness_range_lu")).toDouble()) <= 0.1);
            QVERIFY(o.value(QStringLiteral("output")).isNull());
            QVERIFY(o.value(QStringLiteral("message")).isNull());
        }

        // Without --json: the catalogue's result lines, per file.
        const CliRun text = cli({QStringLiteral("analyze"), loud.path});
        QCOMPARE(text.exit_code, 0);
        QVERIFY2(text.out.startsWith(loud.path + QLatin1Char('\n')), qPrintable(text.out));
        QVERIFY(text.out.contains(QStringLiteral("Integrated loudness: ")));
        QVERIFY(text.err.isEmpty());
    }

    void normalize_writes_beside_each_input() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        const auto a = testing::make_noise(f.dir.path(), QStringLiteral("a.wav"), 6.0, -20);
        const auto b = testing::make_sine(f.dir.path(), QStringLiteral("b.mp3"), 6.0, 1000, -30);
        QVERIFY2(a && b, qPrintable(a.error + b.error));
        const QString b_output = f.dir.file(QStringLiteral("b-Normalized.flac"));
        f.dir.write(QStringLiteral("b-Normalized.flac"), "older");

        CliRun run = cli({QStringLiteral("normalize"), a.path, b.path, QStringLiteral("--lufs"), QStringLiteral("-18"),
                          QStringLiteral("--format"), QStringLiteral("FLAC"), QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.all_lines_json, qPrintable(run.out));
        const QString a_output = f.dir.file(QStringLiteral("a-Normalized.flac"));
        QCOMPARE(by_file(run, a.path).value(QStringLiteral("output")).toString(), a_output);
        // The input as measured before writing: pink noise at -20 dB amplitude reads about -31.6 LUFS.
        QVERIFY2(qAbs(by_file(run, a.path).value(QStringLiteral("integrated_lufs")).toDouble() - (-31.6)) <= 0.5,
                 qPrintable(run.out));
        const auto measured = testing::measure_loudness(a_output);
        QVERIFY2(measured, qPrintable(measured.error));
        QVERIFY2(qAbs(measured.integrated_lufs - (-18.0)) <= 0.5, qPrintable(QString::number(measured.integrated_lufs)));
        // An existing output is left alone without --overwrite, and that file is reported as skipped.
        const QJsonObject skipped = by_file(run, b.path);
        QCOMPARE(skipped.value(QStringLiteral("status")).toString(), QStringLiteral("Skipped"));
        QVERIFY(skipped.value(QStringLiteral("message")).toString().contains(b_output));
        QCOMPARE(read_file(b_output), QByteArray("older"));

        run = cli({QStringLiteral("normalize"), b.path, QStringLiteral("--format=flac"), QStringLiteral("--overwrite"),
                   QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(by_file(run, b.path).value(QStringLiteral("status")).toString(), QStringLiteral("Success"));
        const auto replaced = testing::measure_loudness(b_output);
        QVERIFY2(replaced, qPrintable(replaced.error));
        QVERIFY(qAbs(replaced.integrated_lufs - (-14.0)) <= 0.5);
        QVERIFY(QDir(f.dir.path()).entryList({QStringLiteral("*.temp.*")}, QDir::Files).isEmpty());
    }

    // --curve: the loudness every 100 ms as CSV, read back: digital silence as empty fields, a step
    // from -30 to -15 LUFS where the momentary window has passed it; normalize also writes the
    // written file's curve, which is the input's raised by the linear gain. Not for several files.
    void curve_files() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        const auto audio = testing::render_lavfi(
            f.dir.path(), QStringLiteral("step.wav"),
            QStringLiteral("aevalsrc=exprs='if(lt(t,2),0,if(lt(t,12),%1,%2))*sin(2*PI*1000*t)':s=48000:d=20:c=stereo")
                .arg(std::pow(10.0, -30 / 20.0), 0, 'g', 12)
                .arg(std::pow(10.0, -15 / 20.0), 0, 'g', 12));
        QVERIFY2(audio, qPrintable(audio.error));
        const QString csv = f.dir.file(QStringLiteral("step.csv"));
        CliRun run = cli({QStringLiteral("analyze"), audio.path, QStringLiteral("--curve"), csv});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        auto records = [](const QString& path) { return testing::parse_csv(read_file(path)); };
        const QList<QStringList> in = records(csv);
        QCOMPARE(in.value(0), (QStringList{"time_s", "momentary_lufs", "short_term_lufs", "true_peak_dbtp"}));
        QVERIFY2(std::abs(in.size() - 201) <= 1, qPrintable(QString::number(in.size())));
        QCOMPARE(in[10], (QStringList{"1.0", "", "", ""}));  // silence: below the gate, no peak
        double step_at = -1;
        for (const QStringList& r : in.mid(1)) {
            QCOMPARE(r.size(), 4);
            if (step_at < 0 && !r[1].isEmpty() && r[1].toDouble() >= -15.05) step_at = r[0].toDouble();
        }
        QVERIFY2(std::abs(step_at - 12.4) <= 0.1, qPrintable(QString::number(step_at)));
        QVERIFY(!in[150][1].contains(QLatin1Char(',')) && in[150][1].contains(QLatin1Char('.')));

        run = cli({QStringLiteral("normalize"), audio.path, QStringLiteral("--two-pass"), QStringLiteral("--curve"), csv,
                   QStringLiteral("--json")});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        const double gain = by_file(run, audio.path).value(QStringLiteral("gain_db")).toDouble();
        const QList<QStringList> out = records(f.dir.file(QStringLiteral("step-Normalized.csv")));
        const QList<QStringList> again = records(csv);  // the input as the output carries it
        QVERIFY(out.size() > 190 && again.size() > 190);
        const double rise = out[195][2].toDouble() - again[195][2].toDouble();
        QVERIFY2(std::abs(rise - gain) < 0.2, qPrintable(QStringLiteral("%1 %2").arg(rise).arg(gain)));

        QVERIFY(QFile::copy(audio.path, f.dir.file(QStringLiteral("other.wav"))));
        run = cli({QStringLiteral("analyze"), f.dir.path(), QStringLiteral("--curve"), csv});
        QCOMPARE(run.exit_code, 2);
        QVERIFY2(run.err.contains("--curve takes one input file"), qPrintable(run.err));
    }

    // --two-pass and --verify: the gain and how it was applied, and the written file's values, in
    // the JSON; a file too quiet to measure has no loudness but a message.
    void two_passes_and_the_written_file() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        const auto noise = testing::make_noise(f.dir.path(), QStringLiteral("noise.wav"), 8.0, -20);
        const auto clicky = testing::render_lavfi(
            f.dir.path(), QStringLiteral("clicky.wav"),
            QStringLiteral("aevalsrc=exprs='0.05*sin(2*PI*440*t)+0.9*eq(n,96000)':s=48000:d=8,pan=stereo|c0=c0|c1=c0"),
            {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")});
        const auto quiet = testing::make_sine(f.dir.path(), QStringLiteral("quiet.wav"), 4.0, 1000, -75);
        QVERIFY2(noise && clicky && quiet, qPrintable(noise.error + clicky.error + quiet.error));

        const CliRun run = cli({QStringLiteral("normalize"), noise.path, clicky.path, QStringLiteral("--two-pass"),
                                QStringLiteral("--verify"), QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.all_lines_json, qPrintable(run.out));
        QStringList keys = JSON_KEYS;
        keys << "gain_db" << "mode" << "output_integrated_lufs" << "output_loudness_range_lu" << "output_true_peak_dbtp";
        keys.sort();
        for (const QJsonObject& o : run.objects) QCOMPARE(o.keys(), keys);
        // Every number to the hundredth at most (a gain of 12.4 is not 12.399999999999999).
        static const QRegularExpression long_number(QStringLiteral("\\d\\.\\d{3,}"));
        QVERIFY2(!long_number.match(run.out).hasMatch(), qPrintable(run.out));
        const QJsonObject linear = by_file(run, noise.path);
        QCOMPARE(linear.value(QStringLiteral("mode")).toString(), QStringLiteral("linear"));
        QVERIFY(linear.value(QStringLiteral("gain_db")).toDouble() > 10);
        QVERIFY2(qAbs(linear.value(QStringLiteral("output_integrated_lufs")).toDouble() - -14.0) <= 0.2, qPrintable(run.out));
        QVERIFY(linear.value(QStringLiteral("output_true_peak_dbtp")).toDouble() <= -1.0 + 0.1);
        QVERIFY(linear.value(QStringLiteral("message")).isNull());
        // The click would pass the ceiling: the limiter holds it.
        const QJsonObject limited = by_file(run, clicky.path);
        QCOMPARE(limited.value(QStringLiteral("mode")).toString(), QStringLiteral("limiter"));
        QVERIFY(limited.value(QStringLiteral("output_true_peak_dbtp")).toDouble() <= -1.0 + 0.1);

        const CliRun analysed = cli({QStringLiteral("analyze"), quiet.path, QStringLiteral("--json")});
        QCOMPARE(analysed.exit_code, 0);
        const QJsonObject silent = by_file(analysed, quiet.path);
        QVERIFY(silent.value(QStringLiteral("integrated_lufs")).isNull());
        QVERIFY2(silent.value(QStringLiteral("message")).toString().contains(QStringLiteral("too quiet")), qPrintable(analysed.out));
        const CliRun refused = cli({QStringLiteral("normalize"), quiet.path, QStringLiteral("--json")});
        QCOMPARE(refused.exit_code, 1);
        QCOMPARE(by_file(refused, quiet.path).value(QStringLiteral("status")).toString(), QStringLiteral("Error"));
        QVERIFY(!QFile::exists(f.dir.file(QStringLiteral("quiet-Normalized.wav"))));
    }

    void exit_statuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("on_stderr");  // part of it; empty: nothing there
        QTest::addColumn<bool>("real_tool");     // the real ffmpeg gives the failure
        QTest::newRow("help") << QStringList{"--help"} << 0 << "" << false;
        QTest::newRow("usage error") << QStringList{"normalize", "--lufs", "0", "x.wav"} << 2 << "--help" << false;
        QTest::newRow("no command") << QStringList{} << 2 << "no command" << false;
        QTest::newRow("a missing file fails") << QStringList{"analyze", "no such file.wav", "--json"} << 1 << "" << true;
        QTest::newRow("missing tool folder") << QStringList{"analyze", "x.wav", "--tool-folder", "nowhere"} << 1 << ""
                                             << false;
        QTest::newRow("ffmpeg missing where work is to do")
            << QStringList{"analyze", "input.wav", "--tool-folder", "nowhere"} << 1 << "ffmpeg was not found" << false;
        QTest::newRow("a mistyped option") << QStringList{"analyze", "--jsno", "x.wav"} << 2
                                           << "unknown option --jsno (did you mean --json?)\nTry 'loudwise-cli --help'" << false;
        QTest::newRow("a shard that is none") << QStringList{"analyze", "x.wav", "--shard", "4/4"} << 2 << "--shard takes"
                                              << false;
        QTest::newRow("a list that cannot be read") << QStringList{"analyze", "--files-from", "no list"} << 2
                                                    << "--files-from no list" << false;
        QTest::newRow("a results file that cannot be written")
            << QStringList{"analyze", "x.wav", "--results", "input.wav/r.jsonl"} << 2 << "--results" << false;
        QTest::newRow("a dry run of files that would fail") << QStringList{"normalize", "x.wav", "--dry-run"} << 1 << ""
                                                             << false;
    }
    void exit_statuses() {
        QFETCH(QStringList, args);
        QFETCH(int, exit_code);
        QFETCH(QString, on_stderr);
        QFETCH(bool, real_tool);
        if (real_tool) LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        f.dir.write(QStringLiteral("input.wav"), "input");
        const CliRun run = cli(args);
        QCOMPARE(run.exit_code, exit_code);
        if (on_stderr.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(QString(run.err).remove(QLatin1Char('\r')).contains(on_stderr), qPrintable(run.err));
        if (args.contains(QStringLiteral("--json"))) {
            QVERIFY(run.all_lines_json);
            QCOMPARE(run.objects.first().value(QStringLiteral("status")).toString(), QStringLiteral("Error"));
        }
    }

    // Both programs give the build's version and the date of the commit it was built from.
    void versions_of_both_programs_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("command line") << QStringLiteral(LOUDWISE_CLI) << "loudwise-cli";
        QTest::newRow("window program") << QStringLiteral(LOUDWISE_WINDOW_PROGRAM) << "loudwise";
    }
    void versions_of_both_programs() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QProcess p;
        p.setProgram(program);
        p.setArguments({QStringLiteral("--version")});
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
        const CliRun run = finish(p, 60000);
        QCOMPARE(run.exit_code, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0).trimmed(), name + QLatin1Char(' ') + build::VERSION);
        QVERIFY2(QRegularExpression(QStringLiteral("^Build date: \\d{4}-\\d{2}-\\d{2}$")).match(lines.value(1).trimmed()).hasMatch(),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("MIT License")), qPrintable(run.out));
    }

    // What becomes of each file, as a table: the files made, the command line ({dir} is the folder
    // of the files), the exit status, each printed file's status in order, and the files there after.
    void acceptance_data() {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QStringList>("printed");  // "name Status", in the order printed
        QTest::addColumn<QStringList>("after");    // every file below {dir} after the run
        QTest::newRow("one output for two inputs, and a file given twice")
            << QStringList{"tone:a.wav", "copy:a.flac:a.wav"}
            << QStringList{"normalize", "{dir}/a.wav", "{dir}/a.flac", "{dir}/./a.wav", "--jobs", "2"} << 1
            << QStringList{"a.wav Success", "a.flac Error"} << QStringList{"a-Normalized.wav", "a.flac", "a.wav"};
        QTest::newRow("own outputs named again are skipped")
            << QStringList{"tone:a.wav", "file:a-Normalized.wav", "file:a-Normalized.0123abcd.temp.wav"}
            << QStringList{"normalize", "{dir}/a-Normalized.wav", "{dir}/a.wav", "{dir}/a-Normalized.0123abcd.temp.wav",
                           "--overwrite"}
            << 0 << QStringList{"a-Normalized.wav Skipped", "a.wav Success", "a-Normalized.0123abcd.temp.wav Skipped"}
            << QStringList{"a-Normalized.0123abcd.temp.wav", "a-Normalized.wav", "a.wav"};
        QTest::newRow("a folder: its audio files, not its outputs; subfolders with --recursive")
            << QStringList{"tone:a.wav", "file:a-Normalized.wav", "tone:sub/b.wav", "junk:notes.txt"}
            << QStringList{"normalize", "{dir}", "--recursive"} << 0
            << QStringList{"a.wav Skipped", "b.wav Success"}
            << QStringList{"a-Normalized.wav", "a.wav", "notes.txt", "sub/b-Normalized.wav", "sub/b.wav"};
        QTest::newRow("missing, a pipe, no audio: each says why, at once")
            << QStringList{"fifo:pipe.wav", "junk:broken.wav", "tone:good.wav"}
            << QStringList{"analyze", "{dir}/gone.wav", "{dir}/pipe.wav", "{dir}/broken.wav", "{dir}/good.wav"} << 1
            << QStringList{"gone.wav Error", "pipe.wav Error", "broken.wav Error", "good.wav Success"}
            << QStringList{"broken.wav", "good.wav", "pipe.wav"};
        QTest::newRow("an output folder mirrors the inputs' folders below their common one")
            << QStringList{"tone:music/rock/a.wav", "tone:music/jazz/live/b.mp3", "tone:music/jazz/c.wav"}
            << QStringList{"normalize", "{dir}/music", "-r", "--output-dir", "{dir}/out", "--format", "FLAC", "--jobs", "3"}
            << 0 << QStringList{"c.wav Success", "b.mp3 Success", "a.wav Success"}
            << QStringList{"music/jazz/c.wav", "music/jazz/live/b.mp3", "music/rock/a.wav", "out/jazz/c-Normalized.flac",
                           "out/jazz/live/b-Normalized.flac", "out/rock/a-Normalized.flac"};
        QTest::newRow("a dry run tells what would be written, replaced, skipped or fail, and writes nothing")
            << QStringList{"tone:a.wav", "copy:a.flac:a.wav", "tone:b.wav", "file:b-Normalized.wav", "tone:sub/c.wav",
                           "file:sub/c-Normalized.wav"}
            << QStringList{"normalize", "{dir}", "{dir}/sub/c.wav", "{dir}/b-Normalized.wav", "--overwrite", "--dry-run",
                           "--output-dir", "{dir}/new/out"}
            << 1 << QStringList{"a.flac write", "a.wav fail", "b.wav write", "c.wav write", "b-Normalized.wav skip"}
            << QStringList{"a.flac", "a.wav", "b-Normalized.wav", "b.wav", "sub/c-Normalized.wav", "sub/c.wav"};
        QTest::newRow("a dry run beside the inputs")
            << QStringList{"tone:a.wav", "file:a-Normalized.wav", "tone:b.wav"}
            << QStringList{"normalize", "{dir}", "--dry-run", "--overwrite"} << 0 << QStringList{"a.wav replace", "b.wav write"}
            << QStringList{"a-Normalized.wav", "a.wav", "b.wav"};
        QTest::newRow("tag: a folder's files, its outputs too, not the working copies; nothing new written")
            << QStringList{"tone:a.flac", "tone:a-Normalized.wav", "junk:a.loudwise-tags.0123abcd.temp.flac", "tone:sub/b.opus",
                           "tone:c.aac"}
            << QStringList{"tag", "{dir}", "--recursive"} << 0
            << QStringList{"a-Normalized.wav Success", "a.flac Success", "c.aac Skipped", "b.opus Success"}
            << QStringList{"a-Normalized.wav", "a.flac", "a.loudwise-tags.0123abcd.temp.flac", "c.aac", "sub/b.opus"};
        QTest::newRow("tag: a dry run tells what would be tagged, skipped or fail")
            << QStringList{"tone:a.flac", "junk:broken.mp3", "tone:c.aac"} << QStringList{"tag", "{dir}", "--dry-run"} << 1
            << QStringList{"a.flac tag", "broken.mp3 fail", "c.aac skip"} << QStringList{"a.flac", "broken.mp3", "c.aac"};
        QTest::newRow("tag: a working copy named is skipped, no audio fails")
            << QStringList{"tone:a.mp3", "junk:a.loudwise-tags.0123abcd.temp.mp3", "junk:broken.flac"}
            << QStringList{"tag", "{dir}/a.loudwise-tags.0123abcd.temp.mp3", "{dir}/a.mp3", "{dir}/broken.flac"} << 1
            << QStringList{"a.loudwise-tags.0123abcd.temp.mp3 Skipped", "a.mp3 Success", "broken.flac Error"}
            << QStringList{"a.loudwise-tags.0123abcd.temp.mp3", "a.mp3", "broken.flac"};
        QTest::newRow("a list of files, NUL-separated, from standard input")
            << QStringList{"tone:one.wav", "tone:two words.wav"}
            << QStringList{"analyze", "--files-from", "-", "-0", "<{dir}/one.wav\\0{dir}/two words.wav\\0"} << 0
            << QStringList{"one.wav Success", "two words.wav Success"} << QStringList{"one.wav", "two words.wav"};
    }
    void acceptance() {
        QFETCH(QStringList, made);
        QFETCH(QStringList, args);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, after);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
#ifdef Q_OS_WIN
        for (const QString& entry : made)
            if (entry.startsWith(QLatin1String("fifo:"))) QSKIP("no named pipes in the file system here");
#endif
        CliFixture f;
        const QString dir = f.dir.file(QStringLiteral("files"));
        QVERIFY(make_files(dir, made));
        QByteArray input;
        QStringList command;
        for (const QString& arg : args) {
            QString a = arg;
            a.replace(QLatin1String("{dir}"), dir);
            if (a.startsWith(QLatin1Char('<')))
                input = a.mid(1).replace(QLatin1String("\\0"), QString(QChar(0))).toUtf8();
            else
                command << a;
        }
        command << QStringLiteral("--json");
        QProcess p;
        p.setProgram(QStringLiteral(LOUDWISE_CLI));
        p.setArguments(command);
        p.start();
        QVERIFY(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        const CliRun run = finish(p, 120000);
        QTEST(run.exit_code, "exit_code");
        QVERIFY2(run.all_lines_json, qPrintable(run.out));
        QStringList got;
        for (const QJsonObject& o : run.objects) {
            // A dry run tells an action in place of a status.
            got << QFileInfo(o.value(QStringLiteral("file")).toString()).fileName() + QLatin1Char(' ') +
                       o.value(o.contains(QStringLiteral("status")) ? QStringLiteral("status") : QStringLiteral("action")).toString();
            // The reason first: never the tool's banner.
            QVERIFY2(!o.value(QStringLiteral("message")).toString().contains(QLatin1String("ffmpeg version")), qPrintable(run.out));
        }
        QCOMPARE(got, printed);
        QCOMPARE(files_below(dir), after);
        if (command.contains(QStringLiteral("--dry-run")))
            QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("*.log")}, QDir::Files), QStringList());
    }

    // The logs: where the window keeps them, in a folder given, or none.
    void logs_where_asked() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        QVERIFY(make_files(f.dir.path(), {"tone:a.wav"}));
        const QString a = f.dir.file(QStringLiteral("a.wav"));
        QCOMPARE(cli({QStringLiteral("analyze"), a, QStringLiteral("--no-log")}).exit_code, 0);
        QVERIFY(!QFile::exists(f.dir.file(QStringLiteral("analysis.log"))));
        QCOMPARE(cli({QStringLiteral("analyze"), a, QStringLiteral("--log-dir"), f.dir.file(QStringLiteral("logs/here"))}).exit_code, 0);
        QVERIFY(!QFile::exists(f.dir.file(QStringLiteral("analysis.log"))));
        QVERIFY(f.dir.read(QStringLiteral("logs/here/analysis.log")).contains(a.toUtf8()));
        QCOMPARE(cli({QStringLiteral("analyze"), a}).exit_code, 0);
        QVERIFY(f.dir.read(QStringLiteral("analysis.log")).contains(a.toUtf8()));
    }

    // Progress on standard error when it is a terminal; nothing extra on a pipe unless asked.
    void progress_on_a_terminal_only() {
#ifdef Q_OS_WIN
        QSKIP("no pseudo-terminal here");
#else
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty()) QSKIP("script(1) is missing");
        CliFixture f;
        QVERIFY(make_files(f.dir.path(), {"tone:a.wav", "tone:b.wav"}));
        const QStringList args = {QStringLiteral("analyze"), f.dir.file(QStringLiteral("a.wav")), f.dir.file(QStringLiteral("b.wav")),
                                  QStringLiteral("--jobs"), QStringLiteral("2")};
        // script(1) gives the program a pseudo-terminal and copies what it shows.
        QString line = QStringLiteral("'") + QStringLiteral(LOUDWISE_CLI) + QStringLiteral("'");
        for (const QString& a : args) line += QStringLiteral(" '") + a + QLatin1Char('\'');
        QProcess p;
        p.setProgram(QStringLiteral("script"));
        p.setArguments({QStringLiteral("-qfec"), line, QStringLiteral("/dev/null")});
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
        const CliRun shown = finish(p, 120000);
        QCOMPARE(shown.exit_code, 0);
        QVERIFY2(shown.out.contains(QStringLiteral("\x1b[K")), qPrintable(shown.out));
        QVERIFY2(shown.out.contains(QStringLiteral("2 of 2 files done\r\n")), qPrintable(shown.out));

        const CliRun piped = cli(args);
        QCOMPARE(piped.exit_code, 0);
        QCOMPARE(piped.err, QString());
        const CliRun asked = cli(QStringList(args) << QStringLiteral("--progress"));
        QVERIFY2(asked.err.endsWith(QStringLiteral("2 of 2 files done\n")), qPrintable(asked.err));
        QVERIFY(!asked.err.contains(QLatin1Char('\x1b')));
        QCOMPARE(asked.out, piped.out);
#endif
    }

    // The reasons in the catalogue's words, the tool's cause before its exit code.
    void reasons_come_first() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        QVERIFY(make_files(f.dir.path(), {"junk:broken.wav"}));
        const CliRun run = cli({QStringLiteral("normalize"), f.dir.file(QStringLiteral("gone.wav")),
                                f.dir.file(QStringLiteral("broken.wav"))});
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.out.contains(QStringLiteral("gone.wav\n  ERROR: The file does not exist.\n")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("broken.wav\n  ERROR: Invalid data found when processing input\n"
                                                 "         ffmpeg exited with code 1.\n")),
                 qPrintable(run.out));
        QVERIFY(!run.out.contains(QLatin1String("configuration:")));
        // A picture holds no audio: said so, without ffmpeg's advice on its map.
        const auto picture = testing::render_lavfi(f.dir.path(), QStringLiteral("cover.png"),
                                                   QStringLiteral("color=c=red:s=16x16"), {"-frames:v", "1"});
        QVERIFY2(picture, qPrintable(picture.error));
        const CliRun json = cli({QStringLiteral("analyze"), QStringLiteral("--json"), picture.path});
        QCOMPARE(json.exit_code, 1);
        const QJsonObject record = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("Error"));
        QVERIFY2(record.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("The file holds no audio.")),
                 qPrintable(json.out));
        QVERIFY2(!json.out.contains(QStringLiteral("trailing")), qPrintable(json.out));
    }

    // `normalize dir/*` twice: the second run does not take the first run's outputs.
    void a_glob_run_twice() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        const QString dir = f.dir.file(QStringLiteral("files"));
        QVERIFY(make_files(dir, {"tone:a.wav", "tone:b.flac:-30"}));
        for (int round = 0; round < 2; ++round) {
            QStringList args = {QStringLiteral("normalize"), QStringLiteral("--overwrite"), QStringLiteral("--json")};
            for (const QString& name : QDir(dir).entryList(QDir::Files)) args << dir + QLatin1Char('/') + name;
            const CliRun run = cli(args);
            QCOMPARE(run.exit_code, 0);
        }
        QCOMPARE(files_below(dir), (QStringList{"a-Normalized.wav", "a.wav", "b-Normalized.wav", "b.flac"}));
    }

    // One gain for all: the 6 LU between the inputs stay 6 LU in the outputs; the JSON tells the album.
    void album_keeps_the_levels_apart() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        QVERIFY(make_files(f.dir.path(), {"tone:loud.wav:-20", "tone:quiet.flac:-26"}));
        const CliRun run = cli({QStringLiteral("normalize"), f.dir.file(QStringLiteral("loud.wav")),
                                f.dir.file(QStringLiteral("quiet.flac")), QStringLiteral("--album"), QStringLiteral("--jobs"),
                                QStringLiteral("2"), QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.all_lines_json && run.objects.size() == 2, qPrintable(run.out));
        const double gain = run.objects[0].value(QStringLiteral("gain_db")).toDouble();
        QCOMPARE(run.objects[1].value(QStringLiteral("gain_db")).toDouble(), gain);
        // Both together: their powers averaged, 10*log10((1 + 10^-0.6)/2) below the loud one.
        const double album = -20.0 + 10 * std::log10((1 + std::pow(10, -0.6)) / 2);
        QVERIFY2(qAbs(run.objects[0].value(QStringLiteral("album_integrated_lufs")).toDouble() - album) < 0.1, qPrintable(run.out));
        QVERIFY(qAbs(gain - (-14.0 - album)) < 0.1);
        const auto loud = testing::measure_loudness(f.dir.file(QStringLiteral("loud-Normalized.wav")));
        const auto quiet = testing::measure_loudness(f.dir.file(QStringLiteral("quiet-Normalized.wav")));
        QVERIFY2(loud && quiet, qPrintable(loud.error + quiet.error));
        QVERIFY2(qAbs(loud.integrated_lufs - quiet.integrated_lufs - 6.0) <= 0.1,
                 qPrintable(QStringLiteral("%1 %2").arg(loud.integrated_lufs).arg(quiet.integrated_lufs)));
        QVERIFY(qAbs(loud.integrated_lufs - (-20.0 + gain)) <= 0.1);
    }

    // Tags for an album: every file gets the album's one gain, from the album measured as one
    // programme, and its peak as the file plays (a mono file's own, not that of a two-channel copy);
    // a second run skips the files (also a track-only run, as the album's tags hold the track's); a
    // forced track-only run writes the track again and keeps the album's.
    void tag_an_album_then_skip_and_force() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        const auto mono = testing::make_tone_at_lufs(f.dir.path(), QStringLiteral("loud.flac"), -20.0, 2.0, 1);
        QVERIFY2(mono, qPrintable(mono.error));
        QVERIFY(make_files(f.dir.path(), {"tone:quiet.mp3:-26", "tone:quieter.opus:-29"}));
        const QStringList files = {f.dir.file(QStringLiteral("loud.flac")), f.dir.file(QStringLiteral("quiet.mp3")),
                                   f.dir.file(QStringLiteral("quieter.opus"))};
        const CliRun run = cli(QStringList{QStringLiteral("tag"), QStringLiteral("--album"), QStringLiteral("--jobs"),
                                           QStringLiteral("2"), QStringLiteral("--json")} + files);
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.all_lines_json && run.objects.size() == 3, qPrintable(run.out));
        const double album = run.objects[0].value(QStringLiteral("album_integrated_lufs")).toDouble();
        // The three together: their powers averaged.
        const double expected = -20.0 + 10 * std::log10((1 + std::pow(10, -0.6) + std::pow(10, -0.9)) / 3);
        QVERIFY2(qAbs(album - expected) < 0.1, qPrintable(run.out));
        // The JSON gives the album's loudness to the hundredth, the tags are written from the value as
        // measured: they agree within what that rounding leaves (0.005 LU, 1.3 in R128's 1/256 dB).
        const double album_gain = -18.0 - album;
        const double album_r128 = (-23.0 - album) * 256;
        auto gain_of = [](const QString& text) { return text.section(QLatin1Char(' '), 0, 0).toDouble(); };
        const QStringList track_gains = {QStringLiteral("2.00 dB"), QStringLiteral("8.00 dB"), QStringLiteral("1536")};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject tags = run.objects[i].value(QStringLiteral("tags")).toObject();
            const testing::MediaProbe probe = testing::probe_media(files[i]);
            QVERIFY2(probe, qPrintable(probe.error));
            if (i < 2) {
                QCOMPARE(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")).toString(),
                         probe.tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));
                QVERIFY2(qAbs(gain_of(probe.tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))) - album_gain) <= 0.011,
                         qPrintable(run.out));
                // Within the tones' 0.05 LU.
                const double track = probe.tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).section(QLatin1Char(' '), 0, 0).toDouble();
                QVERIFY2(qAbs(track - track_gains[i].section(QLatin1Char(' '), 0, 0).toDouble()) <= 0.06, qPrintable(run.out));
            } else {
                QVERIFY2(qAbs(probe.tags.value(QStringLiteral("R128_ALBUM_GAIN")).toDouble() - album_r128) <= 2.0, qPrintable(run.out));
                QVERIFY2(qAbs(probe.tags.value(QStringLiteral("R128_TRACK_GAIN")).toInt() - 1536) <= 16, qPrintable(run.out));
            }
        }
        const auto loud = testing::measure_loudness(files[0]);
        QVERIFY2(loud, qPrintable(loud.error));
        const double peak = testing::probe_media(files[0]).tags.value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")).toDouble();
        QVERIFY2(qAbs(20 * std::log10(peak) - loud.true_peak_dbtp) <= 0.15, qPrintable(run.out));
        QCOMPARE(testing::probe_media(files[1]).tags.value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")),
                 testing::probe_media(files[0]).tags.value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")));
        const QByteArray loud_bytes = read_file(files[0]);

        for (const bool album_again : {true, false}) {
            QStringList args = {QStringLiteral("tag"), QStringLiteral("--json")};
            if (album_again) args << QStringLiteral("--album");
            const CliRun again = cli(args + files);
            QCOMPARE(again.exit_code, 0);
            for (const QJsonObject& o : again.objects) QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("Skipped"));
            QCOMPARE(read_file(files[0]), loud_bytes);
        }
        const QString album_tag = testing::probe_media(files[0]).tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"));
        const QString album_r128_tag = testing::probe_media(files[2]).tags.value(QStringLiteral("R128_ALBUM_GAIN"));
        const CliRun forced = cli(QStringList{QStringLiteral("tag"), QStringLiteral("--force"), QStringLiteral("--json")} + files);
        QCOMPARE(forced.exit_code, 0);
        for (const QJsonObject& o : forced.objects) QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("Success"));
        QCOMPARE(testing::probe_media(files[0]).tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")), album_tag);
        QCOMPARE(testing::probe_media(files[2]).tags.value(QStringLiteral("R128_ALBUM_GAIN")), album_r128_tag);
    }

    // Every normalisation tells how it was made and what it wrote. A file written off its target is
    // kept and told (after one pass, with the two-pass choice named), and the run ends with a status
    // of its own, so a script notices without reading the messages. The fake tool's written audio
    // reads as its input does: -14 is on target, -20 misses.
    void what_was_written_and_a_miss() {
        CliFixture f;
        const QString tools = f.dir.file(QStringLiteral("tools"));
        QVERIFY(testing::install_fake_tools(tools));
        f.dir.write(QStringLiteral("song.wav"), "input");
        const QString output = f.dir.file(QStringLiteral("song-Normalized.wav"));
        auto normalize = [&](const QString& levels, const QStringList& more) {
            testing::ScopedFakeToolScript script(QStringLiteral("meter ") + levels + QStringLiteral(";write_last_arg new"));
            return cli(QStringList{QStringLiteral("normalize"), f.dir.file(QStringLiteral("song.wav")), QStringLiteral("--overwrite"),
                                   QStringLiteral("--tool-folder"), tools} + more);
        };
        auto texts = i18n::read_catalogue_file(testing::source_dir() + QStringLiteral("/lang/en_US.json"));
        QVERIFY(texts);
        i18n::set_catalogue(std::move(*texts));
        const QString suggestion = i18n::get_text(QStringLiteral("cli_two_pass_suggestion"));

        CliRun run = normalize(QStringLiteral("-14.0 -8.0 3.0"), {QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.all_lines_json && run.objects.size() == 1, qPrintable(run.out));
        QJsonObject o = run.objects[0];
        QCOMPARE(o.value(QStringLiteral("mode")).toString(), QStringLiteral("dynamic"));
        QVERIFY(o.value(QStringLiteral("gain_db")).isNull());
        // The fake tool's audio reads as asked within 0.02.
        QVERIFY(qAbs(o.value(QStringLiteral("output_integrated_lufs")).toDouble() - -14.0) <= 0.02);
        QVERIFY(qAbs(o.value(QStringLiteral("output_true_peak_dbtp")).toDouble() - -8.0) <= 0.02);
        QVERIFY(qAbs(o.value(QStringLiteral("output_loudness_range_lu")).toDouble() - 3.0) <= 0.05);
        QVERIFY(o.value(QStringLiteral("message")).isNull());

        // A miss is told in the result; the file was written, so the run succeeded.
        run = normalize(QStringLiteral("-20.0 -8.0 3.0"), {QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        o = run.objects.value(0);
        QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("Success"));
        QVERIFY(qAbs(o.value(QStringLiteral("output_integrated_lufs")).toDouble() - -20.0) <= 0.02);
        QVERIFY2(o.value(QStringLiteral("message")).toString().contains(QStringLiteral("-20.0 LUFS")) &&
                     o.value(QStringLiteral("message")).toString().endsWith(suggestion),
                 qPrintable(run.out));
        QCOMPARE(f.dir.read(QStringLiteral("song-Normalized.wav")), QByteArray("new"));

        run = normalize(QStringLiteral("-20.0 -8.0 3.0"), {});
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.out.contains(i18n::get_text(QStringLiteral("normalization_verify_warning_title")) + QStringLiteral(": ")) &&
                     run.out.contains(QStringLiteral("  ") + suggestion + QLatin1Char('\n')),
                 qPrintable(run.out));
        // Two passes that miss are told too, but offer nothing more.
        run = normalize(QStringLiteral("-20.0 -8.0 3.0"), {QStringLiteral("--two-pass"), QStringLiteral("--json")});
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(!run.objects.value(0).value(QStringLiteral("message")).toString().contains(suggestion), qPrintable(run.out));
        QVERIFY(QFile::exists(output));
    }

    // Shards: each run takes its share, and the shards' results files hold every file exactly once.
    void shards_cover_every_file_once() {
        CliFixture f;
        const QString tools = f.dir.file(QStringLiteral("tools"));
        QVERIFY(testing::install_fake_tools(tools));
        testing::ScopedFakeToolScript script(QStringLiteral("meter -20.0 -3.0 2.0"));
        for (int i = 0; i < 40; ++i) f.dir.write(QStringLiteral("in/f%1.wav").arg(i), "input");
        QHash<QString, int> recorded;
        int printed = 0;
        for (int k = 0; k < 4; ++k) {
            const QString results = f.dir.file(QStringLiteral("r%1.jsonl").arg(k));
            const CliRun run = cli({QStringLiteral("analyze"), QStringLiteral("in"), QStringLiteral("--shard"),
                                    QStringLiteral("%1/4").arg(k), QStringLiteral("--results"), results, QStringLiteral("--json"),
                                    QStringLiteral("--jobs"), QStringLiteral("3"), QStringLiteral("--tool-folder"), tools});
            QCOMPARE(run.exit_code, 0);
            printed += run.objects.size();
            for (const QString& line : QString::fromUtf8(f.dir.read(QStringLiteral("r%1.jsonl").arg(k))).split('\n', Qt::SkipEmptyParts)) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("Success"));
                ++recorded[o.value(QStringLiteral("file")).toString()];
            }
        }
        QCOMPARE(printed, 40);
        QCOMPARE(recorded.size(), 40);
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }

    // A run killed outright, then resumed from its results file, does exactly the rest: every file
    // ends recorded once, and no final name ever holds a partial file.
    void killed_and_resumed() {
#ifdef Q_OS_WIN
        QSKIP("SIGKILL is a POSIX signal");
#else
        CliFixture f;
        const QString tools = f.dir.file(QStringLiteral("tools"));
        QVERIFY(testing::install_fake_tools(tools));
        // The measurement ends at once; the writing takes a while, then the whole file appears.
        testing::ScopedFakeToolScript script(QStringLiteral("meter -14.0 -8.0 3.0;sleep 150;write_last_arg complete"));
        QStringList files;
        for (int i = 0; i < 16; ++i) {
            f.dir.write(QStringLiteral("in/s%1.wav").arg(i, 2, 10, QLatin1Char('0')), "input");
            files << f.dir.file(QStringLiteral("in/s%1.wav").arg(i, 2, 10, QLatin1Char('0')));
        }
        const QString results = f.dir.file(QStringLiteral("results.jsonl"));
        const QStringList args = {QStringLiteral("normalize"), QStringLiteral("in"), QStringLiteral("--jobs"), QStringLiteral("3"),
                                  QStringLiteral("--json"), QStringLiteral("--tool-folder"), tools, QStringLiteral("--results"),
                                  results, QStringLiteral("--resume"), results};
        auto records = [&] {
            QList<QJsonObject> list;
            for (const QByteArray& line : f.dir.read(QStringLiteral("results.jsonl")).split('\n'))
                if (const QJsonDocument doc = QJsonDocument::fromJson(line); doc.isObject()) list << doc.object();
            return list;
        };
        QProcess p;
        start_cli(p, args);
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(records().size() >= 5, testing::ENDS_WITHIN_MS);
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(testing::ENDS_WITHIN_MS));
        QTRY_VERIFY_WITH_TIMEOUT(testing::live_processes_mentioning(tools).isEmpty(), testing::ENDS_WITHIN_MS);
        const int first = int(records().size());
        QVERIFY(first < 16);
        auto outputs = [&] { return QDir(f.dir.file(QStringLiteral("in"))).entryList({QStringLiteral("*-Normalized.wav")}, QDir::Files); };
        for (const QString& name : outputs()) QCOMPARE(f.dir.read(QStringLiteral("in/") + name), QByteArray("complete"));

        const CliRun resumed = cli(args);
        QCOMPARE(resumed.exit_code, 0);
        QCOMPARE(resumed.objects.size(), 16);
        int skipped = 0;
        for (const QJsonObject& o : resumed.objects)
            skipped += o.value(QStringLiteral("status")).toString() == QLatin1String("Skipped") ? 1 : 0;
        QVERIFY2(skipped >= first, qPrintable(resumed.out));  // what the first run recorded is not done again
        QHash<QString, int> ended;
        for (const QJsonObject& o : records()) {
            QVERIFY(o.value(QStringLiteral("status")).toString() != QLatin1String("Error"));
            ++ended[o.value(QStringLiteral("file")).toString()];
        }
        QCOMPARE(ended.size(), 16);
        for (auto it = ended.cbegin(); it != ended.cend(); ++it) QVERIFY2(it.value() == 1, qPrintable(it.key()));
        QCOMPARE(outputs().size(), 16);
        for (const QString& name : outputs()) QCOMPARE(f.dir.read(QStringLiteral("in/") + name), QByteArray("complete"));
        // What the killed run was writing stays under its own temporary names at most, never a final one.
        for (const QString& name : QDir(f.dir.file(QStringLiteral("in"))).entryList({QStringLiteral("*.temp.wav")}, QDir::Files))
            QVERIFY2(loudness::is_own_file_name(name), qPrintable(name));
#endif
    }

    // Eight files four at a time give what one at a time gives.
    void jobs_in_parallel_give_the_same_results() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        CliFixture f;
        QStringList files;
        for (int i = 0; i < 8; ++i) {
            const auto t = testing::make_sine(f.dir.path(), QStringLiteral("t%1.wav").arg(i), 4.0, 250.0 * (i + 1), -10 - 2 * i);
            QVERIFY2(t, qPrintable(t.error));
            files << t.path;
        }
        const CliRun one = cli(QStringList{QStringLiteral("analyze"), QStringLiteral("--json")} + files);
        const CliRun four = cli(QStringList{QStringLiteral("analyze"), QStringLiteral("--json"), QStringLiteral("--jobs"),
                                            QStringLiteral("4")} + files);
        QCOMPARE(one.exit_code, 0);
        QCOMPARE(four.exit_code, 0);
        QCOMPARE(four.objects.size(), 8);
        // Reported in the order given, whatever the order of finishing.
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(four.objects[i].value(QStringLiteral("file")).toString(), files[i]);
            QCOMPARE(four.objects[i], one.objects[i]);
        }
    }

    // Started from anywhere: an installed copy (the languages in the data folder or beside the program)
    // run from a folder it may not write to finds its texts and writes only into the user's folders;
    // a portable copy keeps everything in its folder, and a read-only one still measures.
    void files_where_the_program_was_started_data() {
        QTest::addColumn<QString>("layout");
        QTest::newRow("installed, languages in the data folder") << "data folder";
        QTest::newRow("installed, languages beside the program") << "beside";
        QTest::newRow("portable, read-only") << "portable";
    }
    void files_where_the_program_was_started() {
        QFETCH(QString, layout);
#ifdef Q_OS_WIN
        if (layout == QLatin1String("data folder")) QSKIP("an installed Windows copy keeps its languages beside it");
        const QString program_name = QStringLiteral("loudwise-cli.exe");
#else
        const QString program_name = QStringLiteral("loudwise-cli");
#endif
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("prefix/bin"));
        const QString work = root.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(work) && QDir().mkpath(root.filePath(QStringLiteral("audio"))));
        QVERIFY(QFile::copy(QStringLiteral(LOUDWISE_CLI), bin + QLatin1Char('/') + program_name));
        const QString languages_parent = layout == QLatin1String("data folder") ? root.filePath(QStringLiteral("prefix/share/loudwise"))
                                         : layout == QLatin1String("beside")    ? bin
                                                                                : work;
        testing::copy_languages(languages_parent);
        const auto tone = testing::make_tone_at_lufs(root.filePath(QStringLiteral("audio")), QStringLiteral("tone.wav"), -20.0, 4.0);
        QVERIFY2(tone, qPrintable(tone.error));

        testing::ScopedUserFolders user;  // the child inherits the variables
        const QStringList work_before = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        // Root (and wine run by root) may write there all the same.
        const bool read_only = !QFile(work + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
        QFile::remove(work + QStringLiteral("/probe"));

        QProcess p;
        p.setProgram(bin + QLatin1Char('/') + program_name);
        p.setArguments({QStringLiteral("analyze"), tone.path});
        p.setWorkingDirectory(work);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
        const CliRun run = finish(p, 120000);
        QCOMPARE(run.exit_code, 0);
        // The catalogue's line with the measured number, not "[analysis_result_input_i]".
        QVERIFY2(QRegularExpression(QStringLiteral("Integrated loudness: -2\\d\\.\\d")).match(run.out).hasMatch(),
                 qPrintable(run.out + run.err));

        const QString user_log = user.log_folder() + QStringLiteral("/analysis.log");
        if (layout == QLatin1String("portable")) {
            QVERIFY(!QFile::exists(user_log));
            if (read_only) QVERIFY2(run.out.contains(QStringLiteral("Error writing to log file analysis.log")), qPrintable(run.out));
            else QVERIFY(QFile::exists(work + QStringLiteral("/analysis.log")));
        } else {
            QVERIFY2(read_file(user_log).contains(tone.path.toUtf8()), qPrintable(user_log));
            QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), work_before);
            QVERIFY(!QFileInfo::exists(user.settings_folder() + QStringLiteral("/options.ini")));  // never at start-up
        }
    }

    // Ctrl+C in the middle: every child ends, no temporary file stays, old outputs stay, exit 130.
    void interrupt_mid_run() {
#ifdef Q_OS_WIN
        QSKIP("an interrupt is a POSIX signal here");
#else
        CliFixture f;
        const QString tools = f.dir.file(QStringLiteral("tools"));
        QVERIFY(testing::install_fake_tools(tools));
        const QString old_output = f.dir.file(QStringLiteral("s0-Normalized.wav"));
        f.dir.write(QStringLiteral("s0-Normalized.wav"), "old");
        testing::ScopedFakeToolScript script(QStringLiteral("meter -20.0 -8.0 3.0;write_last_arg partial;hang"));
        QStringList args = {QStringLiteral("normalize"), QStringLiteral("--overwrite"), QStringLiteral("--jobs"),
                            QStringLiteral("2"), QStringLiteral("--json"), QStringLiteral("--tool-folder"), tools};
        for (int i = 0; i < 4; ++i) {
            f.dir.write(QStringLiteral("s%1.wav").arg(i), "input");
            args << f.dir.file(QStringLiteral("s%1.wav").arg(i));
        }
        QProcess p;
        start_cli(p, args);
        QVERIFY(p.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(QDir(f.dir.path()).entryList({QStringLiteral("*.temp.wav")}, QDir::Files).size(), 2, 10000);
        ::kill(pid_t(p.processId()), SIGINT);
        const CliRun run = finish(p, testing::ENDS_WITHIN_MS);
        QCOMPARE(run.exit_code, 130);
        QVERIFY2(run.all_lines_json, qPrintable(run.out));
        QCOMPARE(run.objects.size(), 4);
        for (const QJsonObject& o : run.objects) QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("Cancel"));
        QVERIFY(QDir(f.dir.path()).entryList({QStringLiteral("*.temp.wav")}, QDir::Files).isEmpty());
        QCOMPARE(read_file(old_output), QByteArray("old"));
        QVERIFY(testing::live_processes_mentioning(tools).isEmpty());
#endif
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
