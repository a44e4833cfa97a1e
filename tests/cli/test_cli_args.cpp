// The command line's grammar: what is accepted, with what values, and what is a usage error.

#include "cli/cli_args.h"
#include "core/loudness/targets.h"

#include <QtTest>

using namespace loudwise::cli;

class TestCliArgs : public QObject {
    Q_OBJECT
private slots:
    void accepted_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("lufs");
        QTest::addColumn<QString>("tp");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("json");
        const int A = int(Command::Analyze), N = int(Command::Normalize), H = int(Command::Help);
        QTest::newRow("analyze defaults") << QStringList{"analyze", "a.wav", "b.mp3"} << A
                                          << QStringList{"a.wav", "b.mp3"} << "-14" << "-1" << "WAV" << 1 << false << false;
        QTest::newRow("normalize defaults") << QStringList{"normalize", "a.wav"} << N << QStringList{"a.wav"} << "-14"
                                            << "-1" << "WAV" << 1 << false << false;
        QTest::newRow("values as typed in the custom fields")
            << QStringList{"normalize", "--lufs", " -18.5 ", "--tp=-.5", "a.wav"} << N << QStringList{"a.wav"} << "-18.5"
            << "-0.5" << "WAV" << 1 << false << false;
        QTest::newRow("a blank before the number") << QStringList{"normalize", "--lufs", " -14", "--tp", "-1 ", "a.wav"}
                                                   << N << QStringList{"a.wav"} << "-14.0" << "-1.0" << "WAV" << 1
                                                   << false << false;
        QTest::newRow("range ends") << QStringList{"normalize", "--lufs=-70", "--tp=0", "a.wav"} << N
                                    << QStringList{"a.wav"} << "-70.0" << "0.0" << "WAV" << 1 << false << false;
        QTest::newRow("options after files, format in any case")
            << QStringList{"normalize", "a.wav", "--format", "flac", "--overwrite", "--jobs", "4", "--json"} << N
            << QStringList{"a.wav"} << "-14" << "-1" << "FLAC" << 4 << true << true;
        QTest::newRow("-- lets a file begin with -")
            << QStringList{"analyze", "--", "-odd.wav", "--json"} << A << QStringList{"-odd.wav", "--json"} << "-14"
            << "-1" << "WAV" << 1 << false << false;
        QTest::newRow("help wins") << QStringList{"analyze", "--help"} << H << QStringList{} << "-14" << "-1" << "WAV" << 1
                                   << false << false;
        QTest::newRow("help command") << QStringList{"help"} << H << QStringList{} << "-14" << "-1" << "WAV" << 1 << false
                                      << false;
    }
    // --lufs and --tp take a text exactly when the window's custom-value field takes it, with the
    // same target: one rule for both.
    void targets_as_the_window_takes_them() {
        const QString custom = QStringLiteral("custom");
        for (const bool lufs : {true, false}) {
            const auto& limits = lufs ? loudwise::loudness::LUFS_TARGET_LIMITS : loudwise::loudness::TRUE_PEAK_TARGET_LIMITS;
            for (const char* text : {" -14", "-14 ", "\t-3.5\n", "-70", "-5", "-70.1", "-4.9", "0", "-0", "0.1", "-9",
                                     "-9.5", "+-1", "1,5", "-1e1", ".5", "-.5", "5.", "nan", "inf", "0x10", " ", "",
                                     "\u2212" "14", "-14 LUFS"}) {
                const QString value = QString::fromUtf8(text);
                const auto window = loudwise::loudness::resolve_target(custom, custom, value, {}, limits);
                const ParseResult r = parse_cli_arguments(
                    {"normalize", lufs ? QStringLiteral("--lufs") : QStringLiteral("--tp"), value, "a.wav"});
                const bool window_takes = window.kind == loudwise::loudness::TargetResolution::Kind::Value;
                QVERIFY2(bool(r.options) == window_takes, qPrintable(QStringLiteral("\"%1\"").arg(value)));
                if (r.options)
                    QCOMPARE((lufs ? r.options->target_lufs : r.options->target_true_peak), window.target);
            }
        }
    }

    void accepted() {
        QFETCH(QStringList, args);
        QFETCH(int, command);
        QFETCH(QStringList, files);
        QFETCH(QString, lufs);
        QFETCH(QString, tp);
        QFETCH(QString, format);
        QFETCH(int, jobs);
        QFETCH(bool, overwrite);
        QFETCH(bool, json);
        const ParseResult r = parse_cli_arguments(args);
        QVERIFY2(r.options, qPrintable(r.error));
        QCOMPARE(int(r.options->command), command);
        QCOMPARE(r.options->files, files);
        QCOMPARE(r.options->target_lufs.text, lufs);
        QCOMPARE(r.options->target_true_peak.text, tp);
        QCOMPARE(r.options->format, format);
        QCOMPARE(r.options->jobs, jobs);
        QCOMPARE(r.options->overwrite, overwrite);
        QCOMPARE(r.options->json, json);
    }

    // The two opt-in normalisation choices, off unless given.
    void normalisation_choices_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("two_pass");
        QTest::addColumn<bool>("verify");
        QTest::newRow("neither") << QStringList{"normalize", "a.wav"} << false << false;
        QTest::newRow("both, anywhere") << QStringList{"normalize", "--verify", "a.wav", "--two-pass"} << true << true;
        QTest::newRow("verify only") << QStringList{"normalize", "a.wav", "--verify"} << false << true;
    }
    void normalisation_choices() {
        QFETCH(QStringList, args);
        const ParseResult r = parse_cli_arguments(args);
        QVERIFY2(r.options, qPrintable(r.error));
        QTEST(r.options->two_pass, "two_pass");
        QTEST(r.options->verify, "verify");
    }

    // Where the inputs come from, and the album.
    void inputs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("files_from");
        QTest::addColumn<bool>("null_separated");
        QTest::addColumn<bool>("album");
        QTest::newRow("a folder, with its subfolders") << QStringList{"analyze", "music", "-r"} << QStringList{"music"} << true
                                                       << "" << false << false;
        QTest::newRow("only a list, from standard input, NUL-separated")
            << QStringList{"normalize", "--files-from", "-", "-0"} << QStringList{} << false << "-" << true << false;
        QTest::newRow("tagging an album, forced, a folder with its subfolders")
            << QStringList{"tag", "music", "--album", "--force", "-r"} << QStringList{"music"} << true << "" << false << true;
        QTest::newRow("an album analysis takes the targets")
            << QStringList{"analyze", "--album", "--lufs", "-16", "a.wav", "--recursive"} << QStringList{"a.wav"} << true << ""
            << false << true;
    }
    void run_options() {
        const ParseResult r = parse_cli_arguments(
            {"normalize", "a.wav", "--output-dir=out", "-n", "--progress", "--log-dir", "logs"});
        QVERIFY2(r.options, qPrintable(r.error));
        QCOMPARE(r.options->output_folder.value_or(QString()), QStringLiteral("out"));
        QVERIFY(r.options->dry_run && r.options->progress && !r.options->no_log);
        QCOMPARE(r.options->log_folder.value_or(QString()), QStringLiteral("logs"));
    }

    void inputs() {
        QFETCH(QStringList, args);
        QFETCH(QString, files_from);
        const ParseResult r = parse_cli_arguments(args);
        QVERIFY2(r.options, qPrintable(r.error));
        QTEST(r.options->files, "files");
        QTEST(r.options->recursive, "recursive");
        QCOMPARE(r.options->files_from.value_or(QString()), files_from);
        QTEST(r.options->null_separated, "null_separated");
        QTEST(r.options->album, "album");
        QCOMPARE(r.options->force, r.options->command == Command::Tag);
    }

    // The curve file, for one input file of analyze or normalize.
    void curve_file() {
        for (const char* command : {"analyze", "normalize"}) {
            const ParseResult r = parse_cli_arguments({command, "a.wav", "--curve", "a.csv"});
            QVERIFY2(r.options, qPrintable(r.error));
            QCOMPARE(r.options->curve_file.value_or(QString()), QStringLiteral("a.csv"));
        }
        QVERIFY(!parse_cli_arguments({"analyze", "a.wav"}).options->curve_file);
    }

    void refused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error_part");
        QTest::newRow("nothing") << QStringList{} << "no command";
        QTest::newRow("unknown command") << QStringList{"measure", "a.wav"} << "unknown command";
        QTest::newRow("no file") << QStringList{"analyze", "--json"} << "no file";
        QTest::newRow("unknown option") << QStringList{"analyze", "--fast", "a.wav"} << "unknown option --fast";
        QTest::newRow("lufs out of range") << QStringList{"normalize", "--lufs", "-4", "a.wav"} << "--lufs takes";
        QTest::newRow("lufs not a number") << QStringList{"normalize", "--lufs", "1,5", "a.wav"} << "--lufs takes";
        QTest::newRow("tp above zero") << QStringList{"normalize", "--tp=0.1", "a.wav"} << "--tp takes";
        QTest::newRow("empty tp") << QStringList{"normalize", "--tp=", "a.wav"} << "--tp takes";
        QTest::newRow("missing value") << QStringList{"normalize", "a.wav", "--lufs"} << "needs a value";
        QTest::newRow("unknown format") << QStringList{"normalize", "--format", "opus", "a.wav"} << "--format takes";
        QTest::newRow("two passes for an analysis") << QStringList{"analyze", "--two-pass", "a.wav"}
                                                    << "--two-pass belongs to normalize";
        QTest::newRow("verify with a value") << QStringList{"normalize", "--verify=yes", "a.wav"} << "--verify";
        QTest::newRow("jobs zero") << QStringList{"analyze", "--jobs", "0", "a.wav"} << "--jobs takes";
        QTest::newRow("jobs too many") << QStringList{"analyze", "--jobs=65", "a.wav"} << "--jobs takes";
        QTest::newRow("flag with a value") << QStringList{"analyze", "--json=yes", "a.wav"} << "takes no value";
        QTest::newRow("normalize option on analyze") << QStringList{"analyze", "--lufs", "-16", "a.wav"}
                                                      << "--lufs belongs to normalize";
        QTest::newRow("a typo names the option meant") << QStringList{"normalize", "--fromat", "WAV", "a.wav"}
                                                       << "unknown option --fromat (did you mean --format?)";
        QTest::newRow("an option begun names it") << QStringList{"analyze", "--recur", "a"}
                                                  << "(did you mean --recursive?)";
        QTest::newRow("an output folder for an analysis") << QStringList{"analyze", "-o", "out", "a.wav"}
                                                          << "-o belongs to normalize";
        QTest::newRow("no log, and a log folder") << QStringList{"analyze", "--no-log", "--log-dir", "x", "a.wav"}
                                                  << "exclude each other";
        QTest::newRow("-0 without a list") << QStringList{"analyze", "-0", "a.wav"} << "-0 belongs to --files-from";
        QTest::newRow("a target for tagging") << QStringList{"tag", "--lufs", "-16", "a.flac"}
                                              << "--lufs belongs to normalize: tag writes gains to the -18 LUFS reference";
        QTest::newRow("an output's option for tagging") << QStringList{"tag", "--overwrite", "a.flac"}
                                                        << "--overwrite belongs to normalize";
        QTest::newRow("force without tagging") << QStringList{"normalize", "--force", "a.wav"} << "--force belongs to tag";
        QTest::newRow("empty tool folder") << QStringList{"analyze", "--tool-folder=", "a.wav"} << "needs a folder";
        QTest::newRow("a curve of two files") << QStringList{"analyze", "--curve", "c.csv", "a.wav", "b.wav"}
                                              << "--curve takes one input file";
        QTest::newRow("a curve of a list") << QStringList{"analyze", "--curve=c.csv", "--files-from", "list"}
                                           << "--curve takes one input file";
        QTest::newRow("a curve for tagging") << QStringList{"tag", "--curve", "c.csv", "a.flac"}
                                             << "--curve belongs to analyze and normalize";
        QTest::newRow("an empty curve file") << QStringList{"analyze", "--curve=", "a.wav"} << "--curve needs a file";
    }
    void refused() {
        QFETCH(QStringList, args);
        QFETCH(QString, error_part);
        const ParseResult r = parse_cli_arguments(args);
        QVERIFY(!r.options);
        QVERIFY2(r.error.contains(error_part), qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(TestCliArgs)
#include "test_cli_args.moc"
