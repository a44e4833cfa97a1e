#pragma once
// Which processes are still alive, for tests that must see that no tool child is left behind.

#include <QString>
#include <QStringList>

namespace loudwise::testing {

// Whether this platform can list processes here (Linux through /proc, Windows through a snapshot).
bool can_list_processes();

// Live processes (not zombies) that belong to `marker` (say, the test's own folder): on Linux those
// whose command line mentions it; on Windows, where another process's command line cannot be read,
// those whose program file lies in that folder (where a test installs its fake tools).
QStringList live_processes_mentioning(const QString& marker);

// True once no process has this id any more. On Linux a killed child that is not yet reaped (a
// zombie) still counts as there, as its id is not free until then.
bool process_gone(qint64 pid);

}  // namespace loudwise::testing
