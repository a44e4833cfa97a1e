#pragma once
// What the window benchmarks share: ending with a reason, and running the GUI thread's events until
// a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace loudwise::bench {

[[noreturn]] inline void die(const QString& why) {
    const QString name = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(name.isEmpty() ? QStringLiteral("bench") : name), qPrintable(why));
    std::exit(1);
}

// A guard timer keeps the wait from sleeping forever; past `timeout_ms` the benchmark ends.
inline void wait_until(const std::function<bool()>& done, int timeout_ms) {
    QTimer guard;
    guard.start(100);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) die(QStringLiteral("timed out after %1 ms").arg(timeout_ms));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace loudwise::bench
