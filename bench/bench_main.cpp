// Figures for the cost of the worker path against the bare tool, and for the panel under a flood.
//
//   (a) analysis of a generated file through the real window and worker, against the same ffmpeg
//       command run bare (QProcess, stderr read and thrown away); best of N each, interleaved;
//   (b) the same for normalisation to WAV;
//   (c) the fake tool flooding lines into the real panel through the analysis worker: lines per second
//       up to the moment the last line stands in the panel, and the longest gap between firings of a
//       5 ms timer on the GUI thread up to that moment (with how often it fired, to show it was not starved).
//
// Options: --only abc   --runs N (default 3)   --minutes M (default 10)   --lines N (default 100000)

#include "gui/activity.h"
#include "gui/app_state.h"
#include "gui/panel_feed.h"
#include "gui/startup.h"
#include "app_fixture.h"
#include "bench_support.h"
#include "fake_tool_script.h"
#include "gui/main_window.h"
#include "core/loudness/file_names.h"
#include "core/loudness/output_formats.h"
#include "gui/target_fields.h"
#include "core/tools/tools.h"
#include "test_audio.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace loudwise;
using loudwise::bench::die;
using loudwise::bench::wait_until;
using loudwise::testing::AppFixture;

namespace {

struct Options {
    QString only = QStringLiteral("abc");
    int runs = 3;
    double minutes = 10;
    int lines = 100000;
};

Options parse_options(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = args.value(i + 1);
        bool ok = true;
        if (a == QLatin1String("--only")) o.only = value;
        else if (a == QLatin1String("--runs")) o.runs = value.toInt(&ok);
        else if (a == QLatin1String("--minutes")) o.minutes = value.toDouble(&ok);
        else if (a == QLatin1String("--lines")) o.lines = value.toInt(&ok);
        else die(QStringLiteral("unknown option %1 (use --only abc, --runs N, --minutes M, --lines N)").arg(a));
        if (!ok || value.isEmpty()) die(QStringLiteral("bad value for %1").arg(a));
        ++i;
    }
    if (o.runs < 1 || o.lines < 1 || o.minutes <= 0) die(QStringLiteral("values must be positive"));
    return o;
}

// Lets the posts that follow a completion (100 ms later) run, outside any measurement.
void settle(AppFixture& fixture) {
    bool over = false;
    QTimer::singleShot(300, [&] { over = true; });
    wait_until([&] { return over; }, 5000);
    fixture.desktop().clear();
}

bool job_done() { return !testing::main_window().job().running(); }

void require_no_box(AppFixture& fixture, const char* what) {
    for (const auto& call : fixture.desktop().calls)
        if (call.kind == QLatin1String("error") || call.kind == QLatin1String("info"))
            die(QStringLiteral("%1 showed a box: %2 / %3").arg(QLatin1String(what), call.title, call.text.left(400)));
}

// CPU seconds (user + system) of this process (all its threads) and of its ended children.
struct Cpu {
    double self = -1, children = -1, gui = -1;  // gui: the calling (GUI) thread alone, where it can be told
};
Cpu cpu_now() {
    Cpu c;
#ifdef Q_OS_UNIX
    auto seconds = [](const rusage& u) {
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) == 0) c.self = seconds(u);
    if (getrusage(RUSAGE_CHILDREN, &u) == 0) c.children = seconds(u);
#ifdef RUSAGE_THREAD
    if (getrusage(RUSAGE_THREAD, &u) == 0) c.gui = seconds(u);
#endif
#endif
    return c;
}

struct Run {
    double wall = 0;
    Cpu cpu;  // spent during the run
};

// Times what happens between start() and the end of wait(), and the CPU spent meanwhile.
Run measured(const std::function<void()>& start, const std::function<void()>& wait) {
    const Cpu before = cpu_now();
    QElapsedTimer clock;
    clock.start();
    start();
    wait();
    Run r;
    r.wall = clock.nsecsElapsed() / 1e9;
    const Cpu after = cpu_now();
    if (before.self >= 0)
        r.cpu = {after.self - before.self, after.children - before.children,
                 before.gui >= 0 ? after.gui - before.gui : -1};
    return r;
}

// The bare tool: stdin and stdout on the null device, stderr read as it comes and thrown away.
Run run_bare(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setReadChannel(QProcess::StandardError);
    const Run r = measured([&] { child.start(); },
                           [&] {
                               if (!child.waitForStarted(-1))
                                   die(QStringLiteral("bare run did not start: ") + child.errorString());
                               while (child.waitForReadyRead(-1)) child.readAllStandardError();
                               child.waitForFinished(-1);
                               child.readAllStandardError();
                           });
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        die(QStringLiteral("bare run failed with exit code %1").arg(child.exitCode()));
    return r;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// How far the slowest run lies above the fastest, in per cent: the noise the ratio has to be read against.
double spread_percent(const std::vector<double>& v) {
    return (*std::max_element(v.begin(), v.end()) / best(v) - 1) * 100;
}

QString list(const std::vector<double>& v) {
    QStringList parts;
    for (double x : v) parts << QString::number(x, 'f', 3);
    return parts.join(QStringLiteral(" "));
}

struct Comparison {
    QString name;
    std::vector<double> worker, bare;  // wall seconds
    std::vector<Cpu> worker_cpu, bare_cpu;
};

// Interleaves the two, alternating which goes first, so drift in the machine hits both alike.
Comparison compare(const QString& name, int runs, const std::function<Run()>& worker,
                   const std::function<Run()>& bare) {
    Comparison c{name, {}, {}, {}, {}};
    auto add = [](std::vector<double>& walls, std::vector<Cpu>& cpus, const Run& r) {
        walls.push_back(r.wall);
        cpus.push_back(r.cpu);
    };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            add(c.worker, c.worker_cpu, worker());
            add(c.bare, c.bare_cpu, bare());
        } else {
            add(c.bare, c.bare_cpu, bare());
            add(c.worker, c.worker_cpu, worker());
        }
        const Cpu& w = c.worker_cpu.back();
        const Cpu& b = c.bare_cpu.back();
        std::printf("  %s run %d: worker %.3f s (cpu: ffmpeg %.3f s, here %.3f s, GUI thread %.3f s), bare %.3f s "
                    "(cpu: ffmpeg %.3f s, here %.3f s)\n",
                    qPrintable(name), i + 1, c.worker.back(), w.children, w.self, w.gui, c.bare.back(), b.children,
                    b.self);
        std::fflush(stdout);
    }
    return c;
}

Comparison bench_analysis(const QString& file, int runs) {
    AppFixture fixture;
    const QString program = tools::tool_path(tools::Tool::Ffmpeg, gui::config().ffmpeg_path());
    const QStringList arguments = tools::analysis_arguments(file);
    auto worker = [&] {
        testing::controls().file_input->setText(file);
        const Run r = measured([] { testing::main_window().analyze_audio(); }, [] { wait_until(job_done, 600000); });
        require_no_box(fixture, "analysis");
        if (!testing::controls().process_info_field->toPlainText().contains(QStringLiteral("Parsed_loudnorm")))
            die(QStringLiteral("analysis left no tool lines in the panel"));
        settle(fixture);
        return r;
    };
    return compare(QStringLiteral("analysis"), runs, worker, [&] { return run_bare(program, arguments); });
}

Comparison bench_normalization(const QString& file, int runs) {
    AppFixture fixture;
    auto& c = testing::controls();
    c.file_input->setText(file);
    c.output_format_combobox->setCurrentIndex(c.output_format_combobox->findText(loudness::OUTPUT_FORMAT_WAV));
    const loudness::OutputFormat* format = loudness::find_output_format(loudness::OUTPUT_FORMAT_WAV);
    const auto targets = testing::main_window().targets().resolve_loudness_targets(&testing::main_window());
    if (!format || !targets) die(QStringLiteral("no WAV format or no default targets"));
    const loudness::OutputNames names = loudness::output_names(file, format->extension);
    const QString program = tools::tool_path(tools::Tool::Ffmpeg, gui::config().ffmpeg_path());
    const QStringList arguments = tools::normalization_arguments(
        file, targets->lufs.text, targets->true_peak.text, format->extra_options, format->codec, names.temporary_output_file);
    auto remove_outputs = [&] {
        QFile::remove(names.output_file);
        QFile::remove(names.temporary_output_file);
    };
    auto worker = [&] {
        remove_outputs();
        fixture.desktop().yes_no_answers = QList<bool>(8, true);  // should a question come, it is answered
        const Run r =
            measured([] { testing::main_window().start_normalization(); }, [] { wait_until(job_done, 600000); });
        require_no_box(fixture, "normalisation");
        if (!QFile::exists(names.output_file) || QFile(names.output_file).size() < 1000)
            die(QStringLiteral("normalisation wrote no output"));
        settle(fixture);
        return r;
    };
    auto bare = [&] {
        remove_outputs();
        const Run r = run_bare(program, arguments);
        if (QFile(names.temporary_output_file).size() < 1000) die(QStringLiteral("bare normalisation wrote no output"));
        return r;
    };
    Comparison result = compare(QStringLiteral("normalisation"), runs, worker, bare);
    remove_outputs();
    return result;
}

struct Flood {
    double seconds_to_last = 0;  // start to the moment the last flooded line stands in the panel
    double max_stall_ms = 0;     // longest gap between timer firings (or to that moment)
    int firings = 0;             // timer firings in that time
    double job_seconds = 0;      // start to the end of the job (completion report included)
    double max_stall_to_end_ms = 0;
    int panel_blocks = 0;
};

Flood bench_flood(int lines) {
    AppFixture fixture;
    const QString folder = fixture.dir().file(QStringLiteral("tools"));
    if (!testing::install_fake_tools(folder)) die(QStringLiteral("cannot install the fake tool"));
    gui::config().set_ffmpeg_path(folder);
    // A flood followed by a measurement, so the job ends as a success like a real analysis.
    testing::ScopedFakeToolScript script(
        QStringLiteral("flood %1 line;err {;err   \"input_i\" : \"-20.05\",;err   \"input_tp\" : \"-1.50\",;"
                       "err   \"input_lra\" : \"3.20\";err }")
            .arg(lines));
    const QString last_line = QStringLiteral("line %1").arg(lines);

    QPlainTextEdit* panel = testing::controls().process_info_field;
    QTextDocument* doc = panel->document();
    testing::controls().file_input->setText(fixture.dir().file(QStringLiteral("song.wav")));

    Flood f;
    QElapsedTimer clock;
    qint64 last_tick = 0, max_gap = 0, max_gap_all = 0, done_at = -1;
    int last_block = -1;  // where the last flooded line will stand, known once the start message is in
    auto check_done = [&](qint64 now) {
        if (done_at >= 0 || last_block < 0 || doc->blockCount() <= last_block) return;
        if (doc->findBlockByNumber(last_block).text() != last_line) return;
        done_at = now;
        max_gap = std::max(max_gap, now - last_tick);
    };
    // While posted calls keep coming, Qt's event loop runs due timers only every other pass, so the
    // timer fires about once per two flushes; its gaps still bound what input would wait for.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 gap = now - last_tick;
        max_gap_all = std::max(max_gap_all, gap);
        if (done_at < 0) {
            max_gap = std::max(max_gap, gap);
            ++f.firings;
        }
        last_tick = now;
        check_done(now);
    });
    const auto hook = QObject::connect(doc, &QTextDocument::contentsChanged, [&] { check_done(clock.nsecsElapsed()); });

    clock.start();
    last_tick = 0;
    timer.start();
    testing::main_window().analyze_audio();
    // The start message is in; the flooded lines follow it one block each.
    last_block = doc->blockCount() - 1 + lines - 1;
    wait_until([&] { return done_at >= 0 && job_done(); }, 600000);
    const qint64 end = clock.nsecsElapsed();
    max_gap_all = std::max(max_gap_all, end - last_tick);
    timer.stop();
    QObject::disconnect(hook);

    require_no_box(fixture, "flood analysis");
    f.seconds_to_last = done_at / 1e9;
    f.max_stall_ms = max_gap / 1e6;
    f.job_seconds = end / 1e9;
    f.max_stall_to_end_ms = max_gap_all / 1e6;
    f.panel_blocks = doc->blockCount();
    settle(fixture);
    return f;
}

// The panel alone, without worker or timer: batches of the feed's flush size appended one after the
// other, each followed by the events it causes (layout, paint). Shows whether a batch gets dearer as
// the document grows.
struct AppendCost {
    int batches = 0;
    double first_ms = 0, last_ms = 0, max_ms = 0, total_ms = 0;  // update_process_info_lines per batch
    double events_max_ms = 0, events_total_ms = 0;                // the events processed after each batch
};

AppendCost bench_panel_append(int lines) {
    AppFixture fixture;
    const int batch = gui::PanelFeed::MAX_LINES_PER_FLUSH;
    AppendCost a;
    testing::main_window().activity().clear_process_info();
    QCoreApplication::processEvents();
    for (int from = 1; from <= lines; from += batch) {
        QStringList messages;
        for (int i = from; i < from + batch && i <= lines; ++i) messages << QStringLiteral("line %1").arg(i);
        QElapsedTimer clock;
        clock.start();
        testing::main_window().activity().update_process_info_lines(messages);
        const double ms = clock.nsecsElapsed() / 1e6;
        clock.restart();
        QCoreApplication::processEvents();
        const double events_ms = clock.nsecsElapsed() / 1e6;
        if (a.batches == 0) a.first_ms = ms;
        a.last_ms = ms;
        a.max_ms = std::max(a.max_ms, ms);
        a.total_ms += ms;
        a.events_max_ms = std::max(a.events_max_ms, events_ms);
        a.events_total_ms += events_ms;
        ++a.batches;
    }
    return a;
}

double least(const std::vector<Cpu>& v, double Cpu::*field) {
    double m = std::numeric_limits<double>::max();
    for (const Cpu& c : v) m = std::min(m, c.*field);
    return m;
}

void print_comparison_row(const Comparison& c, const char* goal) {
    const double ratio = best(c.worker) / best(c.bare);
    std::printf("%-28s %10.3f s %10.3f s %8.3f   %-8s %s\n", qPrintable(c.name), best(c.worker), best(c.bare), ratio,
                goal, ratio <= 1.02 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::apply_application_look();
    const Options o = parse_options(QCoreApplication::arguments());
    const bool want_a = o.only.contains(QLatin1Char('a')), want_b = o.only.contains(QLatin1Char('b')),
               want_c = o.only.contains(QLatin1Char('c'));

    QTemporaryDir audio_dir;
    QString audio;
    if (want_a || want_b) {
        std::printf("making %.4g min of stereo 1 kHz tone at -20 dBFS (WAV, 48 kHz) ...\n", o.minutes);
        std::fflush(stdout);
        QElapsedTimer clock;
        clock.start();
        const auto tone = testing::make_sine(audio_dir.path(), QStringLiteral("tone.wav"), o.minutes * 60, 1000, -20);
        if (!tone) die(QStringLiteral("cannot make the test file: ") + tone.error);
        audio = tone.path;
        std::printf("  %s, %.1f MB, made in %.1f s\n", qPrintable(audio), QFile(audio).size() / 1e6,
                    clock.elapsed() / 1e3);
    }

    std::vector<Comparison> comparisons;
    if (want_a) comparisons.push_back(bench_analysis(audio, o.runs));
    if (want_b) comparisons.push_back(bench_normalization(audio, o.runs));
    std::vector<Flood> floods;
    for (int i = 0; want_c && i < o.runs; ++i) {
        floods.push_back(bench_flood(o.lines));
        const Flood& f = floods.back();
        std::printf("  flood run %d: last line after %.3f s, longest stall %.1f ms, %d timer firings\n", i + 1,
                    f.seconds_to_last, f.max_stall_ms, f.firings);
        std::fflush(stdout);
    }

    AppendCost append;
    if (want_c) append = bench_panel_append(o.lines);

    std::printf("\n");
    if (!comparisons.empty()) {
        std::printf("%-28s %12s %12s %8s   %-8s\n", "wall time, best of runs", "worker", "bare ffmpeg", "ratio", "goal");
        for (const auto& c : comparisons) {
            print_comparison_row(c, "<= 1.02");
            std::printf("  runs: worker %s (spread %.1f %%) | bare %s (spread %.1f %%)\n", qPrintable(list(c.worker)),
                        spread_percent(c.worker), qPrintable(list(c.bare)), spread_percent(c.bare));
            if (least(c.worker_cpu, &Cpu::self) >= 0)
                std::printf("  cpu, least of runs: ffmpeg %.3f s (worker) %.3f s (bare); this process %.3f s (worker, "
                            "GUI thread %.3f s) %.3f s (bare)\n",
                            least(c.worker_cpu, &Cpu::children), least(c.bare_cpu, &Cpu::children),
                            least(c.worker_cpu, &Cpu::self), least(c.worker_cpu, &Cpu::gui),
                            least(c.bare_cpu, &Cpu::self));
        }
        std::printf("\n");
    }
    if (!floods.empty()) {
        std::printf("flood of %d lines into the panel (analysis worker, fake tool)\n", o.lines);
        std::printf("%-5s %10s %10s %10s %9s %9s %10s %9s %13s\n", "run", "to last s", "lines/s", "stall ms",
                    "firings", "elapsed/5", "mean gap", "job s", "stall-to-end");
        double worst_rate = std::numeric_limits<double>::max(), worst_stall = 0;
        for (std::size_t i = 0; i < floods.size(); ++i) {
            const Flood& f = floods[i];
            const double rate = o.lines / f.seconds_to_last;
            worst_rate = std::min(worst_rate, rate);
            worst_stall = std::max(worst_stall, f.max_stall_ms);
            std::printf("%-5zu %10.3f %10.0f %10.1f %9d %9.0f %10.1f %9.3f %13.1f\n", i + 1, f.seconds_to_last, rate,
                        f.max_stall_ms, f.firings, f.seconds_to_last * 1000 / 5,
                        f.seconds_to_last * 1000 / std::max(1, f.firings), f.job_seconds, f.max_stall_to_end_ms);
        }
        std::printf("worst lines/s %.0f (goal >= 50000: %s), worst stall %.1f ms (goal <= 50: %s), panel blocks %d\n",
                    worst_rate, worst_rate >= 50000 ? "met" : "MISSED", worst_stall,
                    worst_stall <= 50 ? "met" : "MISSED", floods.back().panel_blocks);
        std::printf("panel alone, %d batches of up to %d lines: append first %.2f ms, last %.2f ms, max %.2f ms, total %.1f ms; "
                    "events after a batch max %.2f ms, total %.1f ms\n",
                    append.batches, gui::PanelFeed::MAX_LINES_PER_FLUSH, append.first_ms, append.last_ms, append.max_ms,
                    append.total_ms, append.events_max_ms, append.events_total_ms);
    }
    return 0;
}
