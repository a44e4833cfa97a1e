#pragma once
// Running one tool child on the calling thread: started from an argument list with standard input
// from the null device, its standard error split into lines as it arrives, and its standard output
// discarded or, for a caller that asks, handed over as bytes in bounded pieces (the audio a meter
// reads) while the lines go on arriving. The child waits while the caller is busy with a piece: what
// is held of its output is bounded however much it writes. The thread that calls run_tool owns the
// child; other threads reach it only through a ChildHandle, whose terminate() the owner notices
// within a few tens of milliseconds (after the piece in hand).
//
// Each child heads a process tree of its own (a process group on Unix, a job object on Windows), and
// ending it ends the whole tree: a grandchild that inherited the child's standard error cannot keep
// the reader waiting. Where the system allows it, a child also dies with this program. What is kept
// of the output is bounded: its head and its tail, with the gap marked.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace loudwise::tools {

// How long the owner waits for output before it looks at a termination request again.
inline constexpr int TOOL_POLL_INTERVAL_MS = 20;
// The most output taken in one go, between two looks at a termination request.
inline constexpr qint64 TOOL_READ_PIECE_BYTES = 1024 * 1024;
// Standard output that comes in pieces smaller than this is read a millisecond later, in larger ones.
inline constexpr qint64 TOOL_OUTPUT_BATCH_BYTES = 256 * 1024;
// Once the child has ended or been killed, how long the rest of its output may take to arrive.
inline constexpr int TOOL_DRAIN_LIMIT_MS = 1000;
// The collected output keeps this many characters of its start and of its end.
inline constexpr qsizetype TOOL_OUTPUT_HEAD_CHARS = 64 * 1024;
inline constexpr qsizetype TOOL_OUTPUT_TAIL_CHARS = 192 * 1024;

class ChildHandle {
public:
    // Asks the owner to kill the child. Does nothing once the child has ended.
    void terminate() { terminate_requested_.store(true); }
    bool terminate_requested() const { return terminate_requested_.load(); }

private:
    std::atomic<bool> terminate_requested_{false};
};

// A place that holds the handle of a running child for other threads (a job's slot, which Cancel reaches).
// A handle taken out of it stays valid however the owner goes on, so terminate() is always safe.
class ChildSlot {
public:
    void set(std::shared_ptr<ChildHandle> handle);
    void clear();
    std::shared_ptr<ChildHandle> get() const;
    // Terminates the recorded child; false when none is recorded.
    bool terminate();
    // Cancels the job that owns the slot: terminates the recorded child, and any child recorded
    // later (a cancel that came before the child had started).
    void cancel();
    bool cancel_requested() const;
    // Terminates the recorded child and every child recorded from now on (used when leaving).
    void close();
    void reopen();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ChildHandle> handle_;
    bool closed_ = false;
    bool cancelled_ = false;
};

enum class ToolOutcome {
    Finished,    // the child ran and ended; see exit_code
    NotFound,     // the executable or its folder does not exist
    StartFailed,  // it exists but could not be started (no access, not a program)
    TimedOut      // it ran past the time limit and was killed
};

struct ToolRunResult {
    ToolOutcome outcome = ToolOutcome::Finished;
    int exit_code = 0;                // 1 when killed on request
    bool killed_on_request = false;   // terminate() ended the child
    bool crashed = false;             // ended by a signal nobody here sent
    int crash_code = 0;               // the signal (Unix) or the status code (Windows) that ended it
    QString error;                    // the system's description when it could not be started
    QString output;                   // the lines of standard error, each followed by "\n"; head and tail only
    qint64 standard_output_bytes = 0;  // what went to ToolRunCallbacks::standard_output
};

struct ToolRunOptions {
    // Standard output read with standard error instead of being discarded (the probe).
    bool merge_standard_output = false;
    // Killed after this long (ToolOutcome::TimedOut); negative for no limit.
    int time_limit_ms = -1;
    qsizetype output_head_chars = TOOL_OUTPUT_HEAD_CHARS;
    qsizetype output_tail_chars = TOOL_OUTPUT_TAIL_CHARS;
};

// The name of what ended a crashed child: "SIGSEGV" for a signal, "0xC0000005" for a Windows status.
QString crash_name(int crash_code);

struct ToolRunCallbacks {
    // Runs right after the child has started, with its handle (to record it in a slot).
    std::function<void(const std::shared_ptr<ChildHandle>&)> started;
    // Every decoded line as it arrives, before it is added to the output.
    std::function<void(const QString& line)> line;
    // The same lines, those read together delivered in one call (after `line` has seen each).
    std::function<void(const QStringList& lines)> lines;
    // When set, standard output is read instead of being discarded, and its bytes come here in
    // order, at most TOOL_READ_PIECE_BYTES at a time; the lines of standard error that have arrived
    // are delivered before each piece. After the child was ended on request nothing more comes.
    std::function<void(QByteArrayView bytes)> standard_output;
};

// Whether a tool executable is present at `program` (a path, or a bare name looked up on PATH).
bool tool_exists(const QString& program);

// The Options dialog's test of a tool folder: `program` run with "-version", both outputs read and
// dropped (only a little is kept), killed after `time_limit_ms`. True when it ends with status 0.
bool probe_tool(const QString& program, int time_limit_ms);

// Runs `program` with `arguments` to its end; blocks the calling thread. On Windows a caller on a
// thread with an event loop waits for a helper thread that owns the child and calls the callbacks.
ToolRunResult run_tool(const QString& program, const QStringList& arguments, const ToolRunCallbacks& callbacks = {},
                       const ToolRunOptions& options = {});

}  // namespace loudwise::tools
