#pragma once
// The command line of loudwise-cli: what it accepts, and its usage text.

#include "core/loudness/targets.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace loudwise::cli {

enum class Command { Analyze, Normalize, Tag, Help, Version };

// Most files run at once; more would only make the tools compete for the same cores.
inline constexpr int MAX_JOBS = 64;
// The most shards a run may be one of.
inline constexpr int MAX_SHARDS = 1000000;

struct CliOptions {
    Command command = Command::Help;
    QStringList files;  // files and folders, as given
    bool recursive = false;              // folders with their subfolders
    std::optional<QString> files_from;   // a file listing more inputs, "-" for standard input
    bool null_separated = false;         // that list is separated by NUL, not by line ends
    // normalize: the targets (read with the custom fields' grammar and ranges), the format's name.
    loudness::TargetValue target_lufs = loudness::LUFS_TARGET_LIMITS.default_target;
    loudness::TargetValue target_true_peak = loudness::TRUE_PEAK_TARGET_LIMITS.default_target;
    QString format = QStringLiteral("WAV");
    bool overwrite = false;
    // Off unless given: the window's choices in options.ini do not change what a script gets.
    bool two_pass = false;  // one linear gain from a first measurement (a limiter where it would pass the ceiling)
    bool verify = false;    // measure the written file
    bool album = false;     // one gain for all files, measured together as one programme
    std::optional<QString> output_folder;  // normalize: the outputs below it, mirroring the inputs' folders
    bool dry_run = false;   // tell what would be written, replaced or skipped, and write nothing
    bool progress = false;  // progress on standard error even when it is no terminal
    bool no_log = false;
    std::optional<QString> log_folder;
    // analyze and normalize, one input file: its loudness curve as CSV in this file; normalize also
    // writes the output's, named as outputs are (curve.csv gives curve-Normalized.csv).
    std::optional<QString> curve_file;
    bool force = false;     // tag: write again where tags for the reference are there already
    // Scaling out: this run's share of the inputs (index of count), a results file written as each
    // file ends, and one whose success records say which files are done already.
    int shard_index = 0;
    int shard_count = 1;
    std::optional<QString> results_file;
    std::optional<QString> resume_file;
    // all
    int jobs = 1;
    bool json = false;
    bool verbose = false;
    std::optional<QString> tool_folder;
};

struct ParseResult {
    std::optional<CliOptions> options;  // set when the arguments are valid
    QString error;                      // why not, one line (with the option meant, for a typo)
};

// `arguments` without the program name. Options may come before, between or after the files, as
// "--name value" or "--name=value"; "--" ends the options, so a file may begin with "-".
ParseResult parse_cli_arguments(const QStringList& arguments);

QString cli_usage();

}  // namespace loudwise::cli
