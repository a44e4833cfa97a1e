#pragma once
// The inputs of a command line: the paths given and those of a list (--files-from), read with
// bounds, for the engine to collect (folders scanned, each file once).

#include <QIODevice>
#include <QString>
#include <QStringList>

namespace loudwise::cli {

// The most files one command line takes; beyond it the list is refused (split it, or shard it).
inline constexpr int CLI_MAX_FILES = 1000000;
// The longest entry a list may hold; a longer one is no path.
inline constexpr int PATH_LIST_MAX_ENTRY_BYTES = 32 * 1024;

// Appends the entries of `device` to `paths`: one a line (a CR before the LF is dropped), or, with
// `null_separated`, separated by NUL. Empty entries are skipped; a path is taken as it stands
// (blanks included). False, with `error` set, for an entry too long or more than `max_entries`.
bool read_path_list(QIODevice& device, bool null_separated, int max_entries, QStringList& paths, QString& error);

}  // namespace loudwise::cli
