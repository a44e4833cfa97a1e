#pragma once
// File operations on the output files that must not lose anything.

#include <QString>

namespace loudwise::loudness {

// Whether anything stands at `path`, a dangling link included.
bool path_exists(const QString& path);

// Moves `from` to `to` in one step, replacing a file at `to` only when the move succeeds. The new
// file takes the permissions (and, where it may, the owner and group) of the one it replaces.
// On failure returns false, describes it in `error` and leaves both files as they were.
bool replace_file(const QString& from, const QString& to, QString* error);

// Copies `from` to a new file `to`, which must not exist yet (a link planted there is not
// followed), with no wider permissions than `from`'s. On failure removes what it wrote.
bool copy_to_new_file(const QString& from, const QString& to, QString* error);

// Makes a written file's data durable before it is moved over another file, so that a crash just
// after the move cannot leave an empty or partial file under the old name.
bool sync_file(const QString& path, QString* error);

// Makes `folder` and the folders above it that are missing; false (with a description) when it
// cannot be made or something other than a folder stands there.
bool make_folders(const QString& folder, QString* error = nullptr);

// Removes a file if one exists; false (with a description) when it exists and cannot be removed.
bool remove_if_exists(const QString& path, QString* error = nullptr);

}  // namespace loudwise::loudness
