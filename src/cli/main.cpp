// loudwise-cli: the job engine from the command line, without a window.

#include "cli/cli_args.h"
#include "cli/cli_run.h"
#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/settings/config.h"
#include "core/settings/file_locations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void on_interrupt(int) { g_interrupted.store(true); }

void install_interrupt_handlers() {
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
#ifdef SIGHUP
    std::signal(SIGHUP, on_interrupt);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Every job runs on a thread of its own, and glibc gives threads arenas of their own (up to eight
    // a core): what the finished jobs freed stayed scattered over them, and a run of many files grew
    // by about 0.8 KB a file. Two arenas keep a long run at what it holds.
    mallopt(M_ARENA_MAX, 2);
#endif
    QCoreApplication application(argc, argv);
    install_interrupt_handlers();
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const auto parsed = loudwise::cli::parse_cli_arguments(arguments);
    if (!parsed.options) {
        err << "loudwise-cli: " << parsed.error << "\nTry 'loudwise-cli --help' for the options.\n";
        return loudwise::cli::EXIT_USAGE;
    }
    if (parsed.options->command == loudwise::cli::Command::Version) {
        out << loudwise::build::version_text(QStringLiteral("loudwise-cli"));
        return loudwise::cli::EXIT_ALL_SUCCEEDED;
    }
    if (parsed.options->command == loudwise::cli::Command::Help) {
        out << loudwise::cli::cli_usage();
        return loudwise::cli::EXIT_ALL_SUCCEEDED;
    }

    // The files the window uses, found as the window finds them, and the language of its options.ini.
    const loudwise::settings::FileLocations where = loudwise::settings::native_file_locations();
    loudwise::i18n::set_language_folder(where.language_folder, where.language_candidates);
    QString language = loudwise::i18n::DEFAULT_LANGUAGE_CODE;
    { loudwise::settings::Config read_language(language, where); }
    loudwise::i18n::current_language() = language;
    if (!loudwise::i18n::load_language(language))
        err << "loudwise-cli: no language file in " << QFileInfo(where.language_folder).absoluteFilePath()
            << "; messages show their keys\n";
    return loudwise::cli::run_files(*parsed.options, out, err, g_interrupted);
}
