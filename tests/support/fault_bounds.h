#pragma once
// What the fault tests look at: that a fault ends at all, how much memory the program held, and
// whether a process is still there. How fast a fault ends is a figure of bench/faults, not a test's.

#include <QtGlobal>

namespace loudwise::testing {

// How long a test waits for something that must end (a cancelled or left job, a flood, a killed
// child) before it calls it a hang. Far beyond what a slow, loaded or sanitized build needs (such an
// end takes milliseconds), and far inside a test's own time limit.
inline constexpr int ENDS_WITHIN_MS = 30000;

// Starts a new measurement of this process's peak memory. False where the system cannot (then
// peak_memory_bytes() gives the peak since the start).
bool reset_peak_memory();
// The most resident memory this process held since the last reset, or -1 where unknown.
qint64 peak_memory_bytes();

// Whether a process with this id runs (a zombie does not count). False where it cannot be told.
bool process_alive(qint64 pid);
// Waits up to `timeout_ms` for the process to be gone; true when it is.
bool wait_until_gone(qint64 pid, int timeout_ms);

}  // namespace loudwise::testing
