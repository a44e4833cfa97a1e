#pragma once
// Which processes are still alive, for tests that must see that no tool child is left behind.

#include <QString>
#include <QStringList>

namespace loudwise::testing {

// Whether this platform can list processes here (Linux, through /proc).
bool can_list_processes();

// Live processes (not zombies) whose command line mentions `marker` (say, the test's own folder).
QStringList live_processes_mentioning(const QString& marker);

}  // namespace loudwise::testing
