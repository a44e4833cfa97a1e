#include "fault_bounds.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace loudwise::testing {

bool reset_peak_memory() {
#ifdef Q_OS_LINUX
    // Writing 5 resets the peak resident size (VmHWM) to the current one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
#else
    return false;
#endif
}

qint64 peak_memory_bytes() {
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:")) continue;
        return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
#elif defined(Q_OS_WIN)
    return -1;
#else
    return -1;
#endif
}

bool process_alive(qint64 pid) {
    if (pid <= 0) return false;
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
#elif defined(Q_OS_WIN)
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return false;
#endif
}

bool wait_until_gone(qint64 pid, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (process_alive(pid)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}

}  // namespace loudwise::testing
