#pragma once
// Running the files of one command line through the job engine and printing their results.

#include "cli/cli_args.h"

#include <QTextStream>

#include <atomic>

namespace loudwise::cli {

inline constexpr int EXIT_ALL_SUCCEEDED = 0;
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_INTERRUPTED = 130;

// Runs `options` (analyze or normalize) to the end, or until `interrupted` turns true: then every
// running child is ended, its temporary file removed and old outputs left as they were. Results go
// to `out` (one JSON object per file with --json), progress and tool lines to `err` with --verbose.
// Returns the exit status.
int run_files(const CliOptions& options, QTextStream& out, QTextStream& err, const std::atomic<bool>& interrupted);

}  // namespace loudwise::cli
