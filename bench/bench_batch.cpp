// Figures for the batch window:
//   (a) responsiveness: ROWS rows measured and normalised JOBS at once by the fake tool, each job
//       reporting its duration, twenty progress lines over 100 ms, a burst of 200 other lines and a
//       meter summary, through the
//       real window; the longest gap between firings of a 5 ms timer on the GUI thread from Normalize
//       all to the batch's end (adding the rows is timed on its own);
//   (b) throughput: FILES generated one-minute files (pink noise, 48 kHz stereo WAV) normalised by
//       the real ffmpeg with 1 file at once and with JOBS at once; wall-clock time of each and the ratio.
//
// Options: --only ab   --rows N (1000)   --jobs N (8)   --files N (16)   --seconds S (60)

#include "app_fixture.h"
#include "bench_support.h"
#include "core/loudness/file_names.h"
#include "fake_tool_script.h"
#include "gui/app_state.h"
#include "gui/batch/batch_window.h"
#include "gui/startup.h"
#include "test_audio.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace loudwise;
using loudwise::bench::die;
using loudwise::bench::wait_until;
using loudwise::testing::AppFixture;

namespace {

struct Options {
    QString only = QStringLiteral("ab");
    int rows = 1000;
    int jobs = 8;
    int files = 16;
    double seconds = 60;
};

Options parse_options(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = args.value(i + 1);
        bool ok = true;
        if (a == QLatin1String("--only")) o.only = value;
        else if (a == QLatin1String("--rows")) o.rows = value.toInt(&ok);
        else if (a == QLatin1String("--jobs")) o.jobs = value.toInt(&ok);
        else if (a == QLatin1String("--files")) o.files = value.toInt(&ok);
        else if (a == QLatin1String("--seconds")) o.seconds = value.toDouble(&ok);
        else die(QStringLiteral("unknown option %1").arg(a));
        if (!ok || value.isEmpty()) die(QStringLiteral("bad value for %1").arg(a));
        ++i;
    }
    if (o.rows < 1 || o.jobs < 1 || o.files < 1 || o.seconds <= 0) die(QStringLiteral("values must be positive"));
    return o;
}

// Times every event the GUI thread delivers, so the longest piece of work can be named.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    double longest_ms = 0;
    QString longest_what;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > longest_ms) {
            longest_ms = ms;
            longest_what = QStringLiteral("%1 (%2), event %3")
                               .arg(QLatin1String(receiver->metaObject()->className()), receiver->objectName())
                               .arg(type);
        }
        return result;
    }
};

double thread_cpu_ms() {
#ifdef Q_OS_UNIX
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
#else
    return 0;
#endif
}

int count_status(gui::BatchWindow* w, batch::RowStatus status) {
    int n = 0;
    for (const auto& row : w->model().list().rows()) n += row.status == status;
    return n;
}

void responsiveness(const Options& o) {
    AppFixture fixture;
    fixture.use_fake_tools();
    QString script = QStringLiteral("err Duration: 00:01:00.00, start: 0.000000, bitrate: 1411 kb/s");
    for (int i = 1; i <= 20; ++i)
        script += QStringLiteral(";err_cr size=N/A time=00:00:%1.00 bitrate=N/A speed=100x;sleep 5")
                      .arg(i * 3, 2, 10, QLatin1Char('0'));
    // A meter summary, so the measurement before each normalisation reads its values.
    script += QStringLiteral(";flood 200 frame;err [Parsed_ebur128_0 @ 0x1] Summary:;err   Integrated loudness:;"
                             "err     I:         -20.0 LUFS;err     Threshold: -30.0 LUFS;err   Loudness range:;"
                             "err     LRA:         0.0 LU;err   True peak:;err     Peak:      -20.0 dBFS;"
                             "write_last_arg x");
    testing::ScopedFakeToolScript fake(script);

    QStringList inputs;
    for (int i = 0; i < o.rows; ++i) {
        inputs << fixture.dir().file(QStringLiteral("in%1.wav").arg(i, 5, 10, QLatin1Char('0')));
        fixture.dir().write(QFileInfo(inputs.last()).fileName(), "x");  // the fake tool reads nothing
    }
    QElapsedTimer clock;
    clock.start();
    gui::BatchWindow* w = testing::main_window().open_batch_window(inputs);
    const double add_ms = clock.nsecsElapsed() / 1e6;
    if (w->model().rowCount() != o.rows) die(QStringLiteral("rows missing"));
    w->controls().jobs_spinbox->setValue(o.jobs);
    w->controls().existing_combobox->setCurrentIndex(gui::EXISTING_REPLACE);

    std::vector<double> gaps;
    qint64 last = 0;
    double worst_at = 0;
    // The GUI thread's own CPU time within the longest gap: a gap far longer than it was spent waiting
    // for a core (the machine is shared), not working.
    double last_cpu = thread_cpu_ms(), worst_cpu = 0, most_cpu = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - last) / 1e6;
        const double cpu = thread_cpu_ms();
        if (gaps.empty() || gap > *std::max_element(gaps.begin(), gaps.end())) {
            worst_at = last / 1e9;
            worst_cpu = cpu - last_cpu;
        }
        most_cpu = std::max(most_cpu, cpu - last_cpu);
        last_cpu = cpu;
        gaps.push_back(gap);
        last = now;
    });
    int most_at_once = 0;
    QObject::connect(&w->run(), &batch::BatchRun::progress_changed, [&] {
        most_at_once = std::max(most_at_once, gui::app().runner.running());
    });
    clock.restart();
    last = 0;
    timer.start();
    w->normalize_all();
    wait_until([&] { return !w->run().running(); }, 1200000);
    const qint64 end = clock.nsecsElapsed();
    if (!gaps.empty() && (end - last) / 1e6 > *std::max_element(gaps.begin(), gaps.end())) worst_at = last / 1e9;
    gaps.push_back((end - last) / 1e6);
    timer.stop();

    const int done = count_status(w, batch::RowStatus::Done);
    std::sort(gaps.begin(), gaps.end());
    const double worst = gaps.back();
    const double p99 = gaps[std::size_t(double(gaps.size() - 1) * 0.99)];
    std::printf("(a) %d rows, %d at once (at most %d workers alive at once, those ending included): %d done in %.1f s (%.0f files/s)\n", o.rows, o.jobs,
                most_at_once, done, end / 1e9, done / (end / 1e9));
    std::printf("    adding the rows: %.1f ms; 5 ms timer: %zu firings, 99th percentile gap %.1f ms, longest %.1f ms "
                "at %.2f s (goal <= 50: %s)\n",
                add_ms, gaps.size(), p99, worst, worst_at, worst <= 50 ? "met" : "MISSED");
    std::printf("    GUI thread CPU time within the longest gap %.1f ms; most CPU time between two firings %.1f ms\n",
                worst_cpu, most_cpu);
    if (auto* timed = dynamic_cast<TimedApplication*>(QCoreApplication::instance()))
        std::printf("    longest single event: %.1f ms, %s\n", timed->longest_ms, qPrintable(timed->longest_what));
    if (done != o.rows) die(QStringLiteral("only %1 of %2 rows done").arg(done).arg(o.rows));
}

// CPU seconds of the ended children (the tools).
double children_cpu_seconds() {
#ifdef Q_OS_UNIX
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#else
    return 0;
#endif
}

struct Timing {
    double seconds = 0;      // wall clock
    double tool_cpu = 0;     // CPU seconds the tools used meanwhile
};

Timing normalise_all(AppFixture& fixture, gui::BatchWindow* w, int jobs) {
    for (const auto& row : w->model().list().rows())
        QFile::remove(loudness::output_names(row.input, QStringLiteral(".wav")).output_file);
    w->controls().jobs_spinbox->setValue(jobs);
    QElapsedTimer clock;
    const double cpu_before = children_cpu_seconds();
    clock.start();
    w->normalize_all();
    wait_until([&] { return !w->run().running(); }, 1800000);
    const Timing t{clock.nsecsElapsed() / 1e9, children_cpu_seconds() - cpu_before};
    const int done = count_status(w, batch::RowStatus::Done);
    if (done != w->model().rowCount())
        die(QStringLiteral("%1 at once: %2 of %3 done").arg(jobs).arg(done).arg(w->model().rowCount()));
    for (const auto& call : fixture.desktop().calls)
        if (call.kind == QLatin1String("error")) die(QStringLiteral("a box: ") + call.text);
    return t;
}

void throughput(const Options& o) {
    AppFixture fixture;
    QStringList inputs;
    for (int i = 0; i < o.files; ++i) {
        const auto noise = testing::make_noise(fixture.dir().path(), QStringLiteral("noise%1.wav").arg(i), o.seconds,
                                               -20.0 - i % 4);
        if (!noise) die(noise.error);
        inputs << noise.path;
    }
    gui::BatchWindow* w = testing::main_window().open_batch_window(inputs);
    w->controls().existing_combobox->setCurrentIndex(gui::EXISTING_REPLACE);
    const Timing one = normalise_all(fixture, w, 1);
    const Timing many = normalise_all(fixture, w, o.jobs);
    const double ratio = one.seconds / many.seconds;
    std::printf("(b) %d files of %.0f s, measured and normalised to WAV: 1 at once %.2f s, %d at once %.2f s: %.2fx "
                "(goal >= 5: %s)\n",
                o.files, o.seconds, one.seconds, o.jobs, many.seconds, ratio, ratio >= 5 ? "met" : "MISSED");
    // Tool CPU seconds per wall second: how many cores the tools had. Far below the number at once
    // means the machine's other work held the cores, not the batch.
    std::printf("    tools' CPU time: %.1f s and %.1f s, cores in use on average %.1f and %.1f\n", one.tool_cpu,
                many.tool_cpu, one.tool_cpu / one.seconds, many.tool_cpu / many.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    TimedApplication application(argc, argv);
    gui::apply_application_look();
    const Options o = parse_options(application.arguments());
    // Other work on the machine takes cores from both figures; its load is printed beside them.
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray load_text = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray("unknown");
    std::printf("batch benchmark: %d cores, load average %s\n", QThread::idealThreadCount(), load_text.constData());
    if (o.only.contains(QLatin1Char('a'))) responsiveness(o);
    if (o.only.contains(QLatin1Char('b'))) throughput(o);
    return 0;
}
