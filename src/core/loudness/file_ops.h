#pragma once
// File operations on the output files that must not lose anything.

#include <QString>

namespace loudwise::loudness {

// Whether anything stands at `path`, a dangling link included.
bool path_exists(const QString& path);

// Moves `from` to `to` in one step, replacing a file at `to` only when the move succeeds.
// On failure returns false, describes it in `error` and leaves both files as they were.
bool replace_file(const QString& from, const QString& to, QString* error);

// Removes a file if one exists; false (with a description) when it exists and cannot be removed.
bool remove_if_exists(const QString& path, QString* error = nullptr);

}  // namespace loudwise::loudness
