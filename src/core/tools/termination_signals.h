#pragma once
// The requests to end the program that come from outside it (logout, shutdown, `kill`, Ctrl+C):
// SIGTERM, SIGINT and SIGHUP on Unix. Once watched, they no longer end the program on the spot; the
// program ends as when the user leaves, so its tool children end and their temporary files go.

#include <QObject>

#include <functional>

namespace loudwise::tools {

// From now on each of those signals calls `on_signal` with its number on `context`'s thread, from
// its event loop. Installed once per process; a later call replaces the callback. Does nothing on
// systems without these signals.
void watch_termination_signals(QObject* context, std::function<void(int signal)> on_signal);

}  // namespace loudwise::tools
