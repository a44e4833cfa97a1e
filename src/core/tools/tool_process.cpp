#include "core/tools/tool_process.h"

#include "core/text/bounded_text.h"
#include "core/tools/line_splitter.h"
#include "core/tools/tools.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <thread>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#else
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/prctl.h>
#endif
#endif

namespace loudwise::tools {

void ChildSlot::set(std::shared_ptr<ChildHandle> handle) {
    std::lock_guard lock(mutex_);
    if ((closed_ || cancelled_) && handle) handle->terminate();
    handle_ = std::move(handle);
}

void ChildSlot::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (handle_) handle_->terminate();
}

void ChildSlot::reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
}

void ChildSlot::clear() { set(nullptr); }

std::shared_ptr<ChildHandle> ChildSlot::get() const {
    std::lock_guard lock(mutex_);
    return handle_;
}

void ChildSlot::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (handle_) handle_->terminate();
}

bool ChildSlot::cancel_requested() const {
    std::lock_guard lock(mutex_);
    return cancelled_ || closed_;
}

bool ChildSlot::terminate() {
    const auto handle = get();
    if (!handle) return false;
    handle->terminate();
    return true;
}

bool tool_exists(const QString& program) {
    const bool has_folder = program.contains(QLatin1Char('/')) || program.contains(QDir::separator());
    if (!has_folder) return !QStandardPaths::findExecutable(program).isEmpty() || QFileInfo::exists(program);
    return QFileInfo::exists(program);
}

namespace {

#ifdef Q_OS_WIN
// The exit code QProcess::kill gives on Windows, which QProcess takes for a crash.
constexpr UINT QT_KILLED_EXIT_CODE = 0xf291;
#endif

// The platform's hold on a child's process tree.
class ProcessTree {
public:
    ProcessTree() = default;
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;
    ~ProcessTree() { release(); }

    // Called before start: the child will head a tree of its own and, where possible, die with us.
    // `reads_output`: its standard output is read (the audio a meter takes); `standard_output` and
    // `standard_error`: on Windows, the pipe ends the child writes them to (else Qt's).
    void prepare(QProcess& child, bool reads_output = false, void* standard_output = nullptr,
                 void* standard_error = nullptr) {
#ifdef Q_OS_WIN
        (void)reads_output;  // the pipe is our own, of the size we make it
        // The tools are console programs; started from a window program they would open a console.
        child.setCreateProcessArgumentsModifier([standard_output, standard_error](QProcess::CreateProcessArguments* args) {
            args->flags |= CREATE_NO_WINDOW;
            if (standard_output) {
                args->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
                args->startupInfo->hStdOutput = static_cast<HANDLE>(standard_output);
            }
            if (standard_error) {
                args->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
                args->startupInfo->hStdError = static_cast<HANDLE>(standard_error);
            }
        });
        job_ = CreateJobObjectW(nullptr, nullptr);
        if (job_) {
            // Closing the last handle of the job (also when this program dies) kills every process in it.
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        }
#else
        (void)standard_output;
        (void)standard_error;
        const pid_t parent = getpid();
        // Runs in the child between fork and exec: only async-signal-safe calls.
        const bool large_output_pipe = reads_output;
        child.setChildProcessModifier([parent, large_output_pipe] {
            setpgid(0, 0);
#ifdef Q_OS_LINUX
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);  // we died before the request was in place
            // Standard output is set up by now: a pipe of a megabyte (the most the system gives
            // without privileges) carries the audio in a sixteenth of the wake-ups. Refused, the
            // pipe stays as it was.
            if (large_output_pipe) (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#else
            (void)parent;
            (void)large_output_pipe;
#endif
        });
#endif
    }

    // Called right after the child has started.
    void adopt(const QProcess& child) {
        pid_ = child.processId();
#ifdef Q_OS_WIN
        process_ = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid_));
        if (job_ && process_) AssignProcessToJobObject(job_, process_);
#endif
    }

    // Kills the child and everything it started. Harmless once they have ended.
    void kill_all(QProcess& child) {
#ifdef Q_OS_WIN
        // With Qt's own kill code QProcess reports a crash, as it does for a child killed by a signal
        // elsewhere: a child that ended by itself just before keeps its own exit code.
        if (job_) TerminateJobObject(job_, QT_KILLED_EXIT_CODE);
        else child.kill();
#else
        // The child's group id is its own pid, set before exec, so the group exists while any member does.
        if (pid_ > 0) ::kill(-static_cast<pid_t>(pid_), SIGKILL);
        child.kill();
#endif
    }

    // Whether the child itself has ended, also while Qt has not noticed yet (it does not look at the
    // child's end while output keeps arriving). The child is not reaped here.
    bool head_has_ended() const {
#ifdef Q_OS_WIN
        return process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
#else
        if (pid_ <= 0) return true;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        return info.si_pid == static_cast<pid_t>(pid_);
#endif
    }

private:
    void release() {
#ifdef Q_OS_WIN
        if (process_) CloseHandle(process_);
        if (job_) CloseHandle(job_);  // kills whatever is left in the tree
        process_ = nullptr;
        job_ = nullptr;
#endif
    }

    qint64 pid_ = 0;
#ifdef Q_OS_WIN
    HANDLE job_ = nullptr;
    HANDLE process_ = nullptr;
#endif
};

#ifdef Q_OS_WIN
// A pipe of our own for one of the child's outputs: the child writes into its inheritable end, and
// the owner takes what has arrived without waiting.
class OwnPipe {
public:
    OwnPipe() = default;
    OwnPipe(const OwnPipe&) = delete;
    OwnPipe& operator=(const OwnPipe&) = delete;
    ~OwnPipe() { close(); }

    bool create(DWORD bytes, QString* error) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read_, &write_, &inheritable, bytes)) {
            *error = QStringLiteral("CreatePipe failed (%1)").arg(GetLastError());
            read_ = write_ = nullptr;
            return false;
        }
        SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
        return true;
    }
    HANDLE child_end() const { return write_; }
    // After start: only the child holds the writing end now.
    void started() {
        if (write_) CloseHandle(write_);
        write_ = nullptr;
    }
    qint64 available() const {
        DWORD bytes = 0;
        return read_ && PeekNamedPipe(read_, nullptr, 0, nullptr, &bytes, nullptr) ? qint64(bytes) : 0;
    }
    // Up to `max` bytes of what has arrived, without waiting; empty when nothing has.
    QByteArray read(qint64 max) {
        const qint64 there = available();
        if (there == 0) return {};
        QByteArray bytes(qsizetype(std::min(there, max)), Qt::Uninitialized);
        DWORD got = 0;
        if (!ReadFile(read_, bytes.data(), DWORD(bytes.size()), &got, nullptr)) return {};
        bytes.truncate(qsizetype(got));
        return bytes;
    }

private:
    void close() {
        if (read_) CloseHandle(read_);
        if (write_) CloseHandle(write_);
        read_ = write_ = nullptr;
    }
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};
#endif

// A child's standard output, read in bounded pieces, with its lines. On Unix both are QProcess's own
// channels: Qt takes from a pipe only while the owner waits for it, so a child that writes faster
// than the owner reads waits on the full pipe, and the lines written before a piece of output are
// there to be read before it. On Windows Qt reads its pipes on its own, as fast as the child writes
// and whenever its reading thread gets to it: so there the child writes both into pipes of our own,
// read only when the owner is ready, the lines always looked at first (the description of the audio
// comes before the audio).
class OutputReader {
public:
    OutputReader() = default;
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;
    ~OutputReader() {
#ifdef Q_OS_WIN
        if (timer_asked_) timeEndPeriod(1);
#endif
    }

    // Before start. False (with the system's message) when the pipes cannot be made.
    bool prepare(QProcess& child, QString* error) {
#ifdef Q_OS_WIN
        // Replaced by our pipes' ends at start.
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        if (!output_.create(OUTPUT_PIPE_BYTES, error) || !lines_.create(LINES_PIPE_BYTES, error)) return false;
        // A millisecond timer while the output is read: the owner's waits end when it looks again.
        timer_asked_ = timeBeginPeriod(1) == TIMERR_NOERROR;
#else
        (void)error;
        child.setReadChannel(QProcess::StandardOutput);
#endif
        return true;
    }
    // The pipe ends the child writes its output and its lines to (none on Unix).
    void* output_end() const {
#ifdef Q_OS_WIN
        return output_.child_end();
#else
        return nullptr;
#endif
    }
    void* lines_end() const {
#ifdef Q_OS_WIN
        return lines_.child_end();
#else
        return nullptr;
#endif
    }
    void started() {
#ifdef Q_OS_WIN
        output_.started();
        lines_.started();
#endif
    }
    // Up to `max` bytes of what has arrived, without waiting; empty when nothing has.
    QByteArray read(QProcess& child, qint64 max) {
#ifdef Q_OS_WIN
        (void)child;
        return output_.read(max);
#else
        child.setReadChannel(QProcess::StandardOutput);
        return child.read(max);
#endif
    }
    // The lines' bytes that have arrived, and up to `max` of them.
    qint64 lines_available(QProcess& child, QProcess::ProcessChannel channel) const {
#ifdef Q_OS_WIN
        (void)child;
        (void)channel;
        return lines_.available();
#else
        child.setReadChannel(channel);
        return child.bytesAvailable();
#endif
    }
    QByteArray read_lines(QProcess& child, QProcess::ProcessChannel channel, qint64 max) {
#ifdef Q_OS_WIN
        (void)child;
        (void)channel;
        return lines_.read(max);
#else
        child.setReadChannel(channel);
        return child.read(max);
#endif
    }
    // Whether waiting on the child's read channel also sees this output and these lines arriving.
    static constexpr bool seen_by_wait() {
#ifdef Q_OS_WIN
        return false;
#else
        return true;
#endif
    }

private:
#ifdef Q_OS_WIN
    // Waits here last the system's timer tick (up to 15.6 ms unless a finer one is asked for, which
    // run_tool does while it reads): the pipe holds what the child writes meanwhile.
    static constexpr DWORD OUTPUT_PIPE_BYTES = 4 * 1024 * 1024;
    static constexpr DWORD LINES_PIPE_BYTES = 256 * 1024;
    OwnPipe output_;
    OwnPipe lines_;
    bool timer_asked_ = false;
#endif
};

}  // namespace

bool probe_tool(const QString& program, int time_limit_ms) {
    ToolRunOptions options;
    options.merge_standard_output = true;
    options.time_limit_ms = time_limit_ms;
    options.output_head_chars = 4096;
    options.output_tail_chars = 4096;
    const ToolRunResult run = run_tool(program, probe_arguments(), {}, options);
    return run.outcome == ToolOutcome::Finished && !run.crashed && run.exit_code == 0;
}

QString crash_name(int crash_code) {
#ifdef Q_OS_WIN
    return QStringLiteral("0x%1").arg(static_cast<quint32>(crash_code), 8, 16, QLatin1Char('0')).toUpper().replace(
        QStringLiteral("0X"), QStringLiteral("0x"));
#else
    static const struct {
        int number;
        const char* name;
    } names[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
                 {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                 {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
                 {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
                 {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"}};
    for (const auto& n : names)
        if (n.number == crash_code) return QString::fromLatin1(n.name);
    return QStringLiteral("signal %1").arg(crash_code);
#endif
}

namespace {

ToolRunResult run_tool_here(const QString& program, const QStringList& arguments, const ToolRunCallbacks& callbacks,
                            const ToolRunOptions& options) {
    ToolRunResult result;
    if (!tool_exists(program)) {
        result.outcome = ToolOutcome::NotFound;
        return result;
    }
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    const bool read_output = bool(callbacks.standard_output) && !options.merge_standard_output;
    OutputReader output_reader;
    if (options.merge_standard_output) {
        child.setProcessChannelMode(QProcess::MergedChannels);
    } else if (read_output) {
        if (!output_reader.prepare(child, &result.error)) {
            result.outcome = ToolOutcome::StartFailed;
            return result;
        }
    } else {
        child.setStandardOutputFile(QProcess::nullDevice());
    }
    // waitForReadyRead watches the current read channel only: the lines, or the output when it is
    // read through Qt (which reads the lines too while it waits).
    const QProcess::ProcessChannel wait_channel =
        options.merge_standard_output || (read_output && OutputReader::seen_by_wait()) ? QProcess::StandardOutput
                                                                                       : QProcess::StandardError;
    const QProcess::ProcessChannel line_channel =
        options.merge_standard_output ? QProcess::StandardOutput : QProcess::StandardError;
    child.setReadChannel(wait_channel);
    ProcessTree tree;
    tree.prepare(child, read_output, output_reader.output_end(), output_reader.lines_end());
    child.start();
    output_reader.started();
    if (!child.waitForStarted(-1)) {
        result.outcome = ToolOutcome::StartFailed;
        result.error = child.errorString();
        return result;
    }
    tree.adopt(child);
    QDeadlineTimer time_limit(options.time_limit_ms < 0 ? QDeadlineTimer::Forever
                                                       : QDeadlineTimer(std::chrono::milliseconds(options.time_limit_ms)));

    auto handle = std::make_shared<ChildHandle>();
    if (callbacks.started) callbacks.started(handle);

    LineSplitter splitter;
    QStringList batch;
    text::BoundedText output(options.output_head_chars, options.output_tail_chars);
    auto take_line = [&](const QByteArray& bytes) {
        const QString line = decode_tool_line(bytes);
        if (callbacks.line) callbacks.line(line);
        if (callbacks.lines) batch.append(line);
        output.append(line);
        output.append(u"\n");
    };
    auto deliver = [&] {
        if (batch.isEmpty()) return;
        callbacks.lines(batch);
        batch.clear();
    };
    // Takes one piece of the lines that have arrived. On Windows Qt keeps reading the pipe into
    // memory on its own, so what is there may be far more than a pipe holds; in pieces, a flood
    // cannot keep the loop from seeing a termination request.
    // With the output read, the lines come through the output reader (its own pipe on Windows).
    auto lines_available = [&] {
        if (read_output) return output_reader.lines_available(child, line_channel);
        child.setReadChannel(line_channel);
        return child.bytesAvailable();
    };
    auto read_lines = [&](qint64 max) {
        if (read_output) return output_reader.read_lines(child, line_channel, max);
        child.setReadChannel(line_channel);
        return child.read(max);
    };
    auto drain_lines = [&] {
        const QByteArray chunk = read_lines(TOOL_READ_PIECE_BYTES);
        if (!chunk.isEmpty())
            for (const QByteArray& line : splitter.feed(chunk)) take_line(line);
        deliver();
    };
    // One piece of the output, handed over; false when none had arrived. A small piece means the
    // child writes about as fast as it is read: a millisecond's pause lets the pipe fill, and both
    // sides wake a tenth as often (which costs them more than the reading does).
    auto drain_output = [&] {
        if (!read_output) return false;
        const QByteArray piece = output_reader.read(child, TOOL_READ_PIECE_BYTES);
        if (piece.isEmpty()) return false;
        result.standard_output_bytes += piece.size();
        callbacks.standard_output(piece);
        if (OutputReader::seen_by_wait() && piece.size() < TOOL_OUTPUT_BATCH_BYTES)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };

    bool timed_out = false;
    while (child.state() != QProcess::NotRunning) {
        if (handle->terminate_requested() || time_limit.hasExpired()) {
            timed_out = !handle->terminate_requested();
            result.killed_on_request = !timed_out;
            tree.kill_all(child);
            break;
        }
        if (tree.head_has_ended()) {
            // Whatever it left running (a grandchild holding the pipe) ends with it.
            tree.kill_all(child);
            break;
        }
        bool took = false;
        if (lines_available() > 0) {
            drain_lines();
            took = true;
        }
        took = drain_output() || took;
        if (took) continue;
        if (read_output && !OutputReader::seen_by_wait()) {
            // Qt sees neither the output nor the lines arriving: they are looked for again soon,
            // or as soon as the child ends.
            child.waitForFinished(2);
            continue;
        }
        child.setReadChannel(wait_channel);
        child.waitForReadyRead(TOOL_POLL_INTERVAL_MS);
    }
    // Reaps the child; Qt reads what is left in the pipe and closes it, even if something outside
    // the tree still holds the other end.
    if (child.state() != QProcess::NotRunning && !child.waitForFinished(TOOL_DRAIN_LIMIT_MS)) {
        tree.kill_all(child);
        child.waitForFinished(TOOL_DRAIN_LIMIT_MS);
    }
    // After a kill only the end of a backlog is looked at (where a tool that ended just before the
    // kill put its summary); the rest of a flood is dropped unread, and so is its output.
    const bool killed = timed_out || result.killed_on_request;
    if (killed) {
        qint64 unread = lines_available() - TOOL_READ_PIECE_BYTES;
        if (OutputReader::seen_by_wait() || !read_output) {
            if (unread > 0) child.skip(unread);
        } else {
            while (unread > 0) {
                const qint64 skipped = read_lines(std::min(unread, TOOL_READ_PIECE_BYTES)).size();
                if (skipped == 0) break;
                unread -= skipped;
            }
        }
    }
    while (lines_available() > 0) drain_lines();
    if (!killed)
        while (drain_output()) {
        }
    if (auto last = splitter.finish()) take_line(*last);
    deliver();
    result.output = output.text();

    if (timed_out) {
        result.outcome = ToolOutcome::TimedOut;
        result.exit_code = 1;
    } else if (result.killed_on_request && child.exitStatus() == QProcess::NormalExit) {
        // It had ended by itself just before the kill arrived: its own status counts.
        result.killed_on_request = false;
        result.exit_code = child.exitCode();
    } else if (result.killed_on_request) {
        // A killed child has no exit status of its own on every platform; on request it is 1.
        result.exit_code = 1;
    } else if (child.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.crash_code = child.exitCode();
        result.exit_code = child.exitCode();
    } else {
        result.exit_code = child.exitCode();
    }
    return result;
}

}  // namespace

ToolRunResult run_tool(const QString& program, const QStringList& arguments, const ToolRunCallbacks& callbacks,
                       const ToolRunOptions& options) {
#ifdef Q_OS_WIN
    // On a thread with an event loop, QProcess also watches for the child's end from the system's
    // thread pool, and its notice can still be on its way when the waits here have seen the end and
    // the QProcess is gone (a crash in postEvent, seen under wine with children run one after another).
    // On a thread without one, as the job threads are, it looks only when asked; so such a caller
    // waits here for a thread of that kind, which runs the child and calls the callbacks.
    if (QAbstractEventDispatcher::instance(QThread::currentThread())) {
        ToolRunResult result;
        std::thread owner([&] { result = run_tool_here(program, arguments, callbacks, options); });
        owner.join();
        return result;
    }
#endif
    return run_tool_here(program, arguments, callbacks, options);
}

}  // namespace loudwise::tools
