#include "cli/cli_args.h"

#include "core/loudness/output_formats.h"
#include "core/loudness/targets.h"
#include "core/settings/config.h"

#include <algorithm>
#include <vector>

namespace loudwise::cli {

namespace {

QString range_text(const loudness::TargetLimits& limits) {
    return QString::number(limits.minimum) + QStringLiteral(" to ") + QString::number(limits.maximum);
}

const QStringList& option_names() {
    static const QStringList names = {
        QStringLiteral("--help"),     QStringLiteral("--version"),    QStringLiteral("--json"),       QStringLiteral("--verbose"),
        QStringLiteral("--overwrite"), QStringLiteral("--two-pass"),  QStringLiteral("--verify"),
        QStringLiteral("--jobs"),     QStringLiteral("--tool-folder"), QStringLiteral("--lufs"),
        QStringLiteral("--tp"),       QStringLiteral("--format"),     QStringLiteral("--recursive"),
        QStringLiteral("--files-from"), QStringLiteral("--null"),   QStringLiteral("--album"),
        QStringLiteral("--output-dir"), QStringLiteral("--dry-run"), QStringLiteral("--progress"),
        QStringLiteral("--no-log"),   QStringLiteral("--log-dir"),    QStringLiteral("--curve"),   QStringLiteral("--force"),
        QStringLiteral("--shard"),    QStringLiteral("--results"),  QStringLiteral("--resume"),
    };
    return names;
}

// Letters to change, add or drop to turn `a` into `b`.
int edit_distance(const QString& a, const QString& b) {
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[std::size_t(b.size())];
}

// The option a mistyped one most likely meant: the nearest within two letters, or the only one
// it begins.
QString meant_option(const QString& name) {
    QString best;
    int best_distance = 3;
    QStringList starting;
    for (const QString& option : option_names()) {
        if (name.size() >= 3 && option.startsWith(name)) starting << option;
        const int d = edit_distance(name, option);
        if (d < best_distance) {
            best_distance = d;
            best = option;
        }
    }
    if (best.isEmpty() && starting.size() == 1) best = starting.front();
    return best;
}

}  // namespace

ParseResult parse_cli_arguments(const QStringList& arguments) {
    ParseResult result;
    CliOptions options;
    bool have_command = false;
    bool options_ended = false;
    bool normalize_only_seen = false;
    QString normalize_only_name;
    QString target_seen;  // an analysis takes targets for an album's gain only

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool is_option = !options_ended && arg.startsWith(QLatin1String("-")) && arg != QLatin1String("-");
        if (!is_option) {
            if (!have_command) {
                if (arg == QLatin1String("analyze")) options.command = Command::Analyze;
                else if (arg == QLatin1String("normalize")) options.command = Command::Normalize;
                else if (arg == QLatin1String("tag")) options.command = Command::Tag;
                else if (arg == QLatin1String("help")) options.command = Command::Help;
                else {
                    result.error = QStringLiteral("unknown command \"") + arg + QStringLiteral("\"");
                    return result;
                }
                have_command = true;
            } else {
                options.files << arg;
            }
            continue;
        }
        if (arg == QLatin1String("--")) {
            options_ended = true;
            continue;
        }
        QString name = arg;
        std::optional<QString> inline_value;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0 && arg.startsWith(QLatin1String("--"))) {
            name = arg.left(eq);
            inline_value = arg.mid(eq + 1);
        }
        auto flag = [&]() -> bool {
            if (inline_value) {
                result.error = name + QStringLiteral(" takes no value");
                return false;
            }
            return true;
        };
        auto value = [&]() -> std::optional<QString> {
            if (inline_value) return inline_value;
            if (i + 1 >= arguments.size()) {
                result.error = name + QStringLiteral(" needs a value");
                return std::nullopt;
            }
            return arguments[++i];
        };

        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            if (!flag()) return result;
            options.command = Command::Help;
            result.options = options;
            return result;
        } else if (name == QLatin1String("--version")) {
            if (!flag()) return result;
            options.command = Command::Version;
            result.options = options;
            return result;
        } else if (name == QLatin1String("--json")) {
            if (!flag()) return result;
            options.json = true;
        } else if (name == QLatin1String("--verbose") || name == QLatin1String("-v")) {
            if (!flag()) return result;
            options.verbose = true;
        } else if (name == QLatin1String("--dry-run") || name == QLatin1String("-n")) {
            if (!flag()) return result;
            options.dry_run = true;
        } else if (name == QLatin1String("--progress")) {
            if (!flag()) return result;
            options.progress = true;
        } else if (name == QLatin1String("--no-log")) {
            if (!flag()) return result;
            options.no_log = true;
        } else if (name == QLatin1String("--output-dir") || name == QLatin1String("-o") ||
                   name == QLatin1String("--log-dir")) {
            const auto v = value();
            if (!v) return result;
            if (v->isEmpty()) {
                result.error = name + QStringLiteral(" needs a folder");
                return result;
            }
            if (name == QLatin1String("--log-dir")) {
                options.log_folder = *v;
            } else {
                options.output_folder = *v;
                normalize_only_seen = true;
                normalize_only_name = name;
            }
        } else if (name == QLatin1String("--shard")) {
            const auto v = value();
            if (!v) return result;
            const QStringList parts = v->split(QLatin1Char('/'));
            // value_or, not the optionals themselves: MinGW's g++ 12 at -O3 takes them for uninitialised.
            const qint64 k = parts.size() == 2 ? settings::parse_whole_number(parts[0]).value_or(-1) : -1;
            const qint64 n = parts.size() == 2 ? settings::parse_whole_number(parts[1]).value_or(-1) : -1;
            if (n < 1 || n > MAX_SHARDS || k < 0 || k >= n) {
                result.error = QStringLiteral("--shard takes K/N with 0 <= K < N (shards count from 0), not \"") + *v +
                               QStringLiteral("\"");
                return result;
            }
            options.shard_index = int(k);
            options.shard_count = int(n);
        } else if (name == QLatin1String("--results") || name == QLatin1String("--resume")) {
            const auto v = value();
            if (!v) return result;
            if (v->isEmpty()) {
                result.error = name + QStringLiteral(" needs a file");
                return result;
            }
            (name == QLatin1String("--results") ? options.results_file : options.resume_file) = *v;
        } else if (name == QLatin1String("--curve")) {
            const auto v = value();
            if (!v) return result;
            if (v->isEmpty()) {
                result.error = QStringLiteral("--curve needs a file");
                return result;
            }
            options.curve_file = *v;
        } else if (name == QLatin1String("--album")) {
            if (!flag()) return result;
            options.album = true;
        } else if (name == QLatin1String("--force")) {
            if (!flag()) return result;
            options.force = true;
        } else if (name == QLatin1String("--recursive") || name == QLatin1String("-r")) {
            if (!flag()) return result;
            options.recursive = true;
        } else if (name == QLatin1String("--null") || name == QLatin1String("-0")) {
            if (!flag()) return result;
            options.null_separated = true;
        } else if (name == QLatin1String("--files-from")) {
            const auto v = value();
            if (!v) return result;
            if (v->isEmpty()) {
                result.error = QStringLiteral("--files-from needs a file, or - for standard input");
                return result;
            }
            options.files_from = *v;
        } else if (name == QLatin1String("--overwrite")) {
            if (!flag()) return result;
            options.overwrite = true;
            normalize_only_seen = true;
            normalize_only_name = name;
        } else if (name == QLatin1String("--two-pass")) {
            if (!flag()) return result;
            options.two_pass = true;
            normalize_only_seen = true;
            normalize_only_name = name;
        } else if (name == QLatin1String("--verify")) {
            if (!flag()) return result;
            options.verify = true;
            normalize_only_seen = true;
            normalize_only_name = name;
        } else if (name == QLatin1String("--jobs") || name == QLatin1String("-j")) {
            const auto v = value();
            if (!v) return result;
            const auto n = settings::parse_whole_number(*v);
            if (!n || *n < 1 || *n > MAX_JOBS) {
                result.error = QStringLiteral("--jobs takes a whole number from 1 to ") + QString::number(MAX_JOBS);
                return result;
            }
            options.jobs = int(*n);
        } else if (name == QLatin1String("--tool-folder")) {
            const auto v = value();
            if (!v) return result;
            if (v->isEmpty()) {
                result.error = QStringLiteral("--tool-folder needs a folder");
                return result;
            }
            options.tool_folder = *v;
        } else if (name == QLatin1String("--lufs") || name == QLatin1String("--tp")) {
            const auto v = value();
            if (!v) return result;
            const bool lufs = name == QLatin1String("--lufs");
            const auto& limits = lufs ? loudness::LUFS_TARGET_LIMITS : loudness::TRUE_PEAK_TARGET_LIMITS;
            // Read as the window's custom-value fields read a typed value, with their limits.
            const auto target = loudness::typed_target(*v, limits);
            if (!target) {
                result.error = name + QStringLiteral(" takes a number from ") + range_text(limits) +
                               QStringLiteral(", not \"") + *v + QStringLiteral("\"");
                return result;
            }
            (lufs ? options.target_lufs : options.target_true_peak) = *target;
            target_seen = name;
        } else if (name == QLatin1String("--format")) {
            const auto v = value();
            if (!v) return result;
            const loudness::OutputFormat* format = loudness::find_output_format(v->toUpper());
            if (!format) {
                QStringList names;
                for (const auto& f : loudness::format_options()) names << f.name;
                result.error = QStringLiteral("--format takes one of ") + names.join(QLatin1Char(' '));
                return result;
            }
            options.format = format->name;
            normalize_only_seen = true;
            normalize_only_name = name;
        } else {
            result.error = QStringLiteral("unknown option ") + name;
            if (const QString meant = meant_option(name); !meant.isEmpty())
                result.error += QStringLiteral(" (did you mean ") + meant + QStringLiteral("?)");
            return result;
        }
    }

    if (!have_command) {
        result.error = QStringLiteral("no command given");
        return result;
    }
    if (options.command == Command::Help) {
        result.options = options;
        return result;
    }
    if (options.command != Command::Normalize && normalize_only_seen) {
        result.error = normalize_only_name + QStringLiteral(" belongs to normalize");
        return result;
    }
    if (options.command == Command::Tag && !target_seen.isEmpty()) {
        result.error = target_seen + QStringLiteral(" belongs to normalize: tag writes gains to the -18 LUFS reference");
        return result;
    }
    if (options.command != Command::Tag && options.force) {
        result.error = QStringLiteral("--force belongs to tag");
        return result;
    }
    if (options.command == Command::Analyze && !target_seen.isEmpty() && !options.album) {
        result.error = target_seen + QStringLiteral(" belongs to normalize (or to analyze --album)");
        return result;
    }
    if (options.files.isEmpty() && !options.files_from) {
        result.error = QStringLiteral("no file given");
        return result;
    }
    if (options.no_log && options.log_folder) {
        result.error = QStringLiteral("--no-log and --log-dir exclude each other");
        return result;
    }
    if (options.null_separated && !options.files_from) {
        result.error = QStringLiteral("-0 belongs to --files-from");
        return result;
    }
    if (options.curve_file && options.command == Command::Tag) {
        result.error = QStringLiteral("--curve belongs to analyze and normalize");
        return result;
    }
    if (options.curve_file && (options.files.size() != 1 || options.files_from)) {
        result.error = QStringLiteral("--curve takes one input file");
        return result;
    }
    result.options = options;
    return result;
}

QString cli_usage() {
    return QStringLiteral(
        "Usage:\n"
        "  loudwise-cli analyze FILE|FOLDER... [options]\n"
        "  loudwise-cli normalize FILE|FOLDER... [--lufs N] [--tp N] [--format F] [--overwrite]\n"
        "                         [--two-pass] [--verify] [options]\n"
        "  loudwise-cli tag FILE|FOLDER... [--album] [--force] [options]\n"
        "  loudwise-cli --help | --version\n"
        "\n"
        "Commands:\n"
        "  analyze     print the integrated loudness, true peak and loudness range of each file\n"
        "  normalize   write <name>-Normalized.<ext> beside each file, at the target loudness\n"
        "  tag         write each file's loudness into its tags (ReplayGain 2.0 to -18 LUFS; R128\n"
        "              for Opus), the audio untouched: MP3, FLAC, Ogg Vorbis, Opus, M4A, WAV\n"
        "\n"
        "Inputs:\n"
        "  A folder brings its audio files (never this program's own outputs or temporary files).\n"
        "  --recursive, -r     and those of its subfolders\n"
        "  --files-from L      also the files listed in L, one a line (- reads standard input)\n"
        "  --null, -0          the list is separated by NUL characters (find -print0)\n"
        "  A file given twice is done once; of two inputs that would write the same output, the\n"
        "  first is written and the second fails before anything starts.\n"
        "\n"
        "Options of normalize:\n"
        "  --lufs N       integrated-loudness target in LUFS, -70 to -5 (default -14)\n"
        "  --tp N         true-peak ceiling in dBTP, -9 to 0 (default -1)\n"
        "  --format F     WAV, MP3, FLAC, AAC (written as .m4a) or OGG (default WAV)\n"
        "  --overwrite    replace an existing output; without it that file is skipped\n"
        "  --two-pass     measure first, then apply one linear gain; where that gain would put the true\n"
        "                 peak over the ceiling, a true-peak limiter holds the peaks (the JSON tells\n"
        "                 gain_db and mode)\n"
        "  --verify       measure the written file (the JSON tells output_integrated_lufs and\n"
        "                 output_true_peak_dbtp, and the message says when it misses the target)\n"
        "  --output-dir D, -o D  write the outputs below folder D, in the inputs' folders below the\n"
        "                 deepest folder that holds them all (the inputs may be read-only)\n"
        "\n"
        "Options of analyze and normalize:\n"
        "  --curve F.csv  with one input file: its loudness every 100 ms into F.csv, as\n"
        "                 time_s,momentary_lufs,short_term_lufs,true_peak_dbtp (numbers with a point,\n"
        "                 an empty field below the -70 LUFS gate or for a silent true peak); normalize\n"
        "                 measures the written file too and puts its curve into F-Normalized.csv\n"
        "\n"
        "Options of tag:\n"
        "  --force        write again where tags for the -18 LUFS reference are there already;\n"
        "                 without it such a file is skipped (and not measured). Stale loudness tags\n"
        "                 (other references, RVA2 frames, other spellings) are always replaced\n"
        "\n"
        "Options of all:\n"
        "  --album          one gain for all files: measured together as one programme, so their\n"
        "                   levels relative to each other stay (analyze tells the gain; it takes\n"
        "                   --lufs and --tp for it; tag writes the album tags beside the track's)\n"
        "  --dry-run, -n    tell what would be written, replaced, skipped or fail, and why; write nothing\n"
        "  --jobs N         run up to N files at once (default 1, at most 64)\n"
        "  --json           print one JSON object per file on standard output, and nothing else there\n"
        "  --tool-folder D  take ffmpeg from folder D (default: the tool folder of options.ini)\n"
        "  --progress       show the progress on standard error even when it is no terminal (on a\n"
        "                   terminal it is always shown)\n"
        "  --verbose        show each file's progress and the tool's lines on standard error\n"
        "  --no-log         write no log\n"
        "  --log-dir D      write the logs into folder D\n"
        "\n"
        "Scaling out (see docs/scale.md):\n"
        "  --shard K/N      do only share K of N (counted from 0) of the inputs, chosen by each path's\n"
        "                   text, so every machine given the same paths takes the same share\n"
        "  --results F      append one JSON line per file to F as each file ends\n"
        "  --resume F       leave alone the files F records as done with the same settings, while\n"
        "                   their size and modification time are still those recorded\n"
        "  --help           show this text\n"
        "  --version        show the version, the build date and the licence\n"
        "\n"
        "Exit status: 0 when every file succeeded (or was skipped; a file written off its target\n"
        "says so in its result), 1 when any failed (or ffmpeg was not found), 2 for a usage error,\n"
        "130 when interrupted.\n");
}

}  // namespace loudwise::cli
