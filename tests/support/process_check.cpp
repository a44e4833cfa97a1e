#include "process_check.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <vector>
#else
#include <cerrno>
#include <csignal>
#endif

namespace loudwise::testing {

#ifdef Q_OS_WIN

bool can_list_processes() { return true; }

QStringList live_processes_mentioning(const QString& marker) {
    QStringList out;
    const QString folder = QDir::toNativeSeparators(QDir(marker).absolutePath()) + QLatin1Char('\\');
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::vector<wchar_t> name(32768);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        DWORD size = static_cast<DWORD>(name.size());
        DWORD exit_code = 0;
        const bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
        if (running && QueryFullProcessImageNameW(process, 0, name.data(), &size) &&
            QString::fromWCharArray(name.data(), static_cast<qsizetype>(size)).startsWith(folder, Qt::CaseInsensitive))
            out << QString::number(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return out;
}

bool process_gone(qint64 pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return true;
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

#else

bool can_list_processes() { return QFile::exists(QStringLiteral("/proc/self/cmdline")); }

QStringList live_processes_mentioning(const QString& marker) {
    QStringList out;
    const QByteArray needle = marker.toUtf8();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly)) continue;
        // /proc files report size 0, so read a fixed amount. The state follows the name's ')'.
        const QByteArray line = stat.read(4096);
        const bool zombie = line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
        if (!zombie && cmdline.read(1 << 16).contains(needle)) out << pid;
    }
    return out;
}

bool process_gone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

#endif

}  // namespace loudwise::testing
