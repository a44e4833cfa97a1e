#pragma once
// What the fault tests measure: how long a fault takes to end, how much memory the program held, and
// whether a process is still there. Bounds on time are scaled for sanitizer builds, which run slower.

#include <QtGlobal>

namespace loudwise::testing {

// 1 in a plain build; larger under a sanitizer, or as LOUDWISE_TIME_SCALE says.
double time_scale();
// `ms` scaled by time_scale().
qint64 scaled_ms(qint64 ms);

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
