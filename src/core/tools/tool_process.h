#pragma once
// Running one tool child on the calling thread: started from an argument list with standard input
// from the null device and standard output discarded, its standard error split into lines as it
// arrives. The thread that calls run_tool owns the child; other threads reach it only through a
// ChildHandle, whose terminate() the owner notices within a few tens of milliseconds.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace loudwise::loudness {

// How long the owner waits for output before it looks at a termination request again.
inline constexpr int TOOL_POLL_INTERVAL_MS = 20;

class ChildHandle {
public:
    // Asks the owner to kill the child. Does nothing once the child has ended.
    void terminate() { terminate_requested_.store(true); }
    bool terminate_requested() const { return terminate_requested_.load(); }

private:
    std::atomic<bool> terminate_requested_{false};
};

// A place that holds the handle of a running child for other threads (the normalisation_process slot).
// A handle taken out of it stays valid however the owner goes on, so terminate() is always safe.
class ChildSlot {
public:
    void set(std::shared_ptr<ChildHandle> handle);
    void clear();
    std::shared_ptr<ChildHandle> get() const;
    // Terminates the recorded child; false when none is recorded.
    bool terminate();
    // Terminates the recorded child and every child recorded from now on (used when leaving).
    void close();
    void reopen();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ChildHandle> handle_;
    bool closed_ = false;
};

enum class ToolOutcome {
    Finished,    // the child ran and ended; see exit_code
    NotFound,    // the executable or its folder does not exist
    StartFailed  // it exists but could not be started (no access, not a program)
};

struct ToolRunResult {
    ToolOutcome outcome = ToolOutcome::Finished;
    int exit_code = 0;                // 1 when killed on request
    bool killed_on_request = false;   // terminate() ended the child
    bool crashed = false;             // ended by a signal nobody here sent
    QString error;                    // the system's description when it could not be started
    QString output;                   // every line of standard error, each followed by "\n"
};

struct ToolRunCallbacks {
    // Runs right after the child has started, with its handle (to record it in a slot).
    std::function<void(const std::shared_ptr<ChildHandle>&)> started;
    // Every decoded line as it arrives, before it is added to the output.
    std::function<void(const QString& line)> line;
    // The same lines, those read together delivered in one call (after `line` has seen each).
    std::function<void(const QStringList& lines)> lines;
};

// Whether a tool executable is present at `program` (a path, or a bare name looked up on PATH).
bool tool_exists(const QString& program);

// Runs `program` with `arguments` to its end; blocks the calling thread.
ToolRunResult run_tool(const QString& program, const QStringList& arguments, const ToolRunCallbacks& callbacks = {});

}  // namespace loudwise::loudness
