// Drives one fault through the real window with the fake tool and prints what it cost:
//   fault=<name> idle_ms=<time from Cancel, leaving or the start to idle> peak_mb=<peak memory> note=<...>
// Built by bench/faults/fault_bench.sh against any revision of the program (it uses only the window's
// controls, the job runner and the desktop seam), so the same faults can be measured before and
// after a change. A watchdog ends a fault that passes MEMORY_CAP_MB or TIME_CAP_MS and says so.
//
// usage: fault_driver FAULT WORK_DIR TOOL_DIR   (the fake tool installed as ffmpeg in TOOL_DIR)

#include "core/logging/rolling_log.h"
#include "core/loudness/analysis_result.h"
#include "core/settings/config.h"
#include "gui/app_state.h"
#include "gui/desktop.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/main_window.h"
#include "gui/startup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace loudwise;

namespace {

constexpr qint64 MEMORY_CAP_MB = 3072;
constexpr qint64 TIME_CAP_MS = 30000;

QString g_fault;
gui::MainWindow* g_window = nullptr;
QElapsedTimer g_clock;           // since the fault's measured moment (Cancel, leaving or start)
std::atomic<bool> g_measuring{false};

qint64 rss_mb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

[[noreturn]] void report(const QString& idle, const QString& note) {
    std::printf("fault=%s idle_ms=%s peak_mb=%lld note=%s\n", qPrintable(g_fault), qPrintable(idle),
                static_cast<long long>(rss_mb("VmHWM:")), qPrintable(note));
    std::fflush(stdout);
    std::_Exit(0);
}

void report_idle(const QString& note = QStringLiteral("-")) {
    report(QString::number(g_clock.elapsed()), note);
}

// Ends a fault that runs away, from a thread of its own (the GUI thread may be stuck).
void start_watchdog() {
    std::thread([] {
        QElapsedTimer since;
        since.start();
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (rss_mb("VmRSS:") > MEMORY_CAP_MB)
                report(QStringLiteral(">") + QString::number(since.elapsed()),
                       QStringLiteral("memory_passed_%1_MB_after_%2_ms").arg(MEMORY_CAP_MB).arg(since.elapsed()));
            if (since.elapsed() > TIME_CAP_MS)
                report(QStringLiteral(">") + QString::number(g_measuring ? g_clock.elapsed() : since.elapsed()),
                       QStringLiteral("not_done_after_%1_s").arg(TIME_CAP_MS / 1000));
        }
    }).detach();
}

class QuietDesktop final : public gui::Desktop {
public:
    void show_error(QWidget*, const QString& title, const QString&) override { last_box = title; }
    void show_info(QWidget*, const QString& title, const QString&) override { last_box = title; }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    QString choose_open_file(QWidget*, const QString&, const QStringList&, const QString&) override { return {}; }
    QStringList choose_open_files(QWidget*, const QString&, const QStringList&) override { return {}; }
    QString choose_save_file(QWidget*, const QString&, const QStringList&, const QString&) override { return {}; }
    int ask_choice(QWidget*, const QString&, const QString&, const QStringList&) override { return 0; }
    QString choose_folder(QWidget*, const QString&) override { return {}; }
    void tone(int, int) override {}
    void open_url(const QString&) override {}
    QSize screen_size() override { return {1920, 1080}; }
    void force_focus(QWidget*) override {}
    void process_pending_events(QWidget*) override {}
    QString last_box;
};

bool idle() { return !g_window->job().running(); }

void when_idle(std::function<void()> then) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, then] {
        if (!idle()) return;
        poll->stop();
        then();
    });
    poll->start(2);
}

void start_normalising(const QString& input) {
    auto& c = g_window->controls();
    c.file_input->setText(input);
    c.output_format_combobox->setCurrentText(QStringLiteral("WAV"));
    g_window->start_normalization();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::exit(3);
    f.write(bytes);
}

// A tool fault that runs `run_ms`, then Cancel (or leaving) starts the clock.
void tool_fault(const QString& script, int run_ms, bool leave) {
    qputenv("FAKE_TOOL_SCRIPT", script.toUtf8());
    start_normalising(QDir::current().filePath(QStringLiteral("song.wav")));
    QTimer::singleShot(run_ms, [leave] {
        g_clock.start();
        g_measuring = true;
        if (leave) {
            g_window->end_running_job_and_wait();
            report_idle(QStringLiteral("left"));
        }
        g_window->cancel_normalization();
        when_idle([] {
            report_idle(QStringLiteral("panel_lines_%1").arg(g_window->controls().process_info_field->blockCount()));
        });
    });
}

// The Options dialog's Save with a probe that floods or hangs: the longest stall of the GUI thread.
void probe_fault(const QString& script) {
    qputenv("FAKE_TOOL_SCRIPT", script.toUtf8());
    static qint64 longest_stall = 0;
    static QElapsedTimer tick;
    auto* ticker = new QTimer(qApp);
    QObject::connect(ticker, &QTimer::timeout, [] {
        longest_stall = std::max(longest_stall, tick.restart());
    });
    QTimer::singleShot(200, [ticker] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) std::exit(4);
        if (auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("single_log_check"))) check->setChecked(true);
        g_clock.start();
        g_measuring = true;
        tick.start();
        ticker->start(10);
        if (auto* save = dialog->findChild<QPushButton*>(QStringLiteral("save_options_button"))) save->click();
        longest_stall = std::max(longest_stall, tick.restart());
        report_idle(QStringLiteral("longest_gui_stall_ms_%1").arg(longest_stall));
    });
    g_window->show_options_dialog();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    QApplication application(argc, argv);
    g_fault = QString::fromLocal8Bit(argv[1]);
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    const QString tools = QString::fromLocal8Bit(argv[3]);
    QuietDesktop quiet;
    gui::set_desktop(&quiet);
    gui::apply_application_look();
    std::unique_ptr<gui::MainWindow> window = gui::start_up();
    g_window = window.get();
    gui::config().set_ffmpeg_path(tools);
    write(QStringLiteral("song-Normalized.wav"), "old output");
    start_watchdog();
    g_clock.start();

    const QString pid_file = QDir::current().filePath(QStringLiteral("grandchild.pid"));
    if (g_fault == QLatin1String("grandchild_cancel")) {
        tool_fault(QStringLiteral("write_last_arg partial;spawn_flooder ") + pid_file + QStringLiteral(";hang"), 1000, false);
    } else if (g_fault == QLatin1String("grandchild_leave")) {
        tool_fault(QStringLiteral("write_last_arg partial;spawn_flooder ") + pid_file + QStringLiteral(";wait"), 1000, true);
    } else if (g_fault == QLatin1String("endless_cancel")) {
        tool_fault(QStringLiteral("write_last_arg partial;endless"), 5000, false);
    } else if (g_fault == QLatin1String("huge_line")) {
        // The real message box; a timer closes it once it is up, so its layout time is measured.
        gui::set_desktop(nullptr);
        static int boxes_closed = 0;
        auto* closer = new QTimer(qApp);
        QObject::connect(closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->done(0);
                ++boxes_closed;
            }
        });
        closer->start(20);
        qputenv("FAKE_TOOL_SCRIPT", "huge_text 10000000;exit 1");
        g_measuring = true;
        start_normalising(QDir::current().filePath(QStringLiteral("song.wav")));
        // Idle once the report is done: its box has been shown (laid out) and closed.
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [] {
            if (idle() && boxes_closed > 0 && !QApplication::activeModalWidget())
                report_idle(QStringLiteral("from_start_until_its_box_was_shown_and_closed"));
        });
        poll->start(2);
    } else if (g_fault == QLatin1String("signal")) {
        // bench/faults/fault_bench.sh sends SIGTERM once the tool runs and looks at what is left.
        qputenv("FAKE_TOOL_SCRIPT", ("pid_to " + QDir::current().filePath(QStringLiteral("tool.pid")) +
                                     ";write_last_arg partial;hang").toUtf8());
        start_normalising(QDir::current().filePath(QStringLiteral("song.wav")));
        write(QStringLiteral("driver.pid"), QByteArray::number(static_cast<qint64>(getpid())));
        const int code = QApplication::exec();
        gui::shut_down(std::move(window));
        return code;
    } else if (g_fault == QLatin1String("log_trim")) {
        // analysis.log made by the script; size mode, 1024 KB.
        settings::Config& config = gui::config();
        config.set_single_log_entry_enabled(false);
        config.set_log_file_size_kb(1024);
        g_measuring = true;
        g_clock.start();
        logging::append_analysis_log(QStringLiteral("one more line\n"), config);
        report_idle(QStringLiteral("log_now_%1_MB").arg(QFileInfo(QStringLiteral("analysis.log")).size() >> 20));
    } else if (g_fault == QLatin1String("braces")) {
        const QString output = QStringLiteral("{\"input_i\":\"-23.0\",\"input_tp\":\"-2.0\",\"input_lra\":\"1.0\"}\n") +
                               QString(100000, u'{');
        g_measuring = true;
        g_clock.start();
        const bool found = loudness::extract_analysis_result(output).has_value();
        report_idle(found ? QStringLiteral("found") : QStringLiteral("not_found"));
    } else if (g_fault == QLatin1String("probe_flood")) {
        probe_fault(QStringLiteral("endless_out"));
    } else if (g_fault == QLatin1String("probe_hang")) {
        probe_fault(QStringLiteral("hang"));
    } else if (g_fault == QLatin1String("cancel_at_once")) {
        qputenv("FAKE_TOOL_SCRIPT", "write_last_arg new;exit 0");
        g_measuring = true;
        start_normalising(QDir::current().filePath(QStringLiteral("song.wav")));
        g_window->cancel_normalization();
        when_idle([&quiet] {
            QFile out(QStringLiteral("song-Normalized.wav"));
            out.open(QIODevice::ReadOnly);
            report_idle(QStringLiteral("output_%1_box_%2")
                            .arg(out.readAll() == "old output" ? "kept" : "replaced",
                                 quiet.last_box.isEmpty() ? QStringLiteral("none") : quiet.last_box.simplified().replace(' ', '_')));
        });
    } else {
        std::fprintf(stderr, "unknown fault %s\n", argv[1]);
        return 2;
    }
    return QApplication::exec();
}
