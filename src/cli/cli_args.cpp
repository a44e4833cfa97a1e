#include "cli/cli_args.h"

#include "core/loudness/output_formats.h"
#include "core/loudness/targets.h"
#include "core/settings/config.h"

namespace loudwise::cli {

namespace {

// A typed target, read as the custom-value fields read it.
std::optional<loudness::TargetValue> target_value(const QString& text, const loudness::TargetLimits& limits) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const QString custom = QStringLiteral("custom");
    const auto resolution = loudness::resolve_target(custom, custom, text, {}, limits);
    if (resolution.kind != loudness::TargetResolution::Kind::Value) return std::nullopt;
    return resolution.target;
}

QString range_text(const loudness::TargetLimits& limits) {
    return QString::number(limits.minimum) + QStringLiteral(" to ") + QString::number(limits.maximum);
}

}  // namespace

ParseResult parse_cli_arguments(const QStringList& arguments) {
    ParseResult result;
    CliOptions options;
    bool have_command = false;
    bool options_ended = false;
    bool normalize_only_seen = false;
    QString normalize_only_name;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool is_option = !options_ended && arg.startsWith(QLatin1String("-")) && arg != QLatin1String("-");
        if (!is_option) {
            if (!have_command) {
                if (arg == QLatin1String("analyze")) options.command = Command::Analyze;
                else if (arg == QLatin1String("normalize")) options.command = Command::Normalize;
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
            const auto target = target_value(*v, limits);
            if (!target) {
                result.error = name + QStringLiteral(" takes a number from ") + range_text(limits) +
                               QStringLiteral(", not \"") + *v + QStringLiteral("\"");
                return result;
            }
            (lufs ? options.target_lufs : options.target_true_peak) = *target;
            normalize_only_seen = true;
            normalize_only_name = name;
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
    if (options.command == Command::Analyze && normalize_only_seen) {
        result.error = normalize_only_name + QStringLiteral(" belongs to normalize");
        return result;
    }
    if (options.files.isEmpty()) {
        result.error = QStringLiteral("no file given");
        return result;
    }
    result.options = options;
    return result;
}

QString cli_usage() {
    return QStringLiteral(
        "Usage:\n"
        "  loudwise-cli analyze FILE... [options]\n"
        "  loudwise-cli normalize FILE... [--lufs N] [--tp N] [--format F] [--overwrite]\n"
        "                         [--two-pass] [--verify] [options]\n"
        "  loudwise-cli --help | --version\n"
        "\n"
        "Commands:\n"
        "  analyze     print the integrated loudness, true peak and loudness range of each file\n"
        "  normalize   write <name>-Normalized.<ext> beside each file, at the target loudness\n"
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
        "\n"
        "Options of both:\n"
        "  --jobs N         run up to N files at once (default 1, at most 64)\n"
        "  --json           print one JSON object per file on standard output, and nothing else there\n"
        "  --tool-folder D  take ffmpeg from folder D (default: the tool folder of options.ini)\n"
        "  --verbose        show progress and the tool's lines on standard error\n"
        "  --help           show this text\n"
        "  --version        show the version, the build date and the licence\n"
        "\n"
        "Exit status: 0 when every file succeeded (or was skipped), 1 when any failed,\n"
        "2 for a usage error, 130 when interrupted.\n");
}

}  // namespace loudwise::cli
