#include "process_check.h"

#include <QDir>
#include <QFile>

namespace loudwise::testing {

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

}  // namespace loudwise::testing
