// Where the program's files live: the portable way (a working directory holding lang/) and the
// installed way (languages beside the program or in the data folder, the rest in the user's folders),
// and that the user's folders are made only by the first write.

#include "work_dir.h"
#include "core/logging/rolling_log.h"
#include "core/settings/config.h"
#include "core/settings/file_locations.h"
#include "core/settings/ui_state.h"

#include <QDir>
#include <QFile>
#include <QTest>

using loudwise::settings::Config;
using loudwise::settings::FileLocations;
using loudwise::settings::LocationEnvironment;

Q_DECLARE_METATYPE(LocationEnvironment)

namespace {

// A machine with these folders present and these variables set.
LocationEnvironment machine(bool windows, const QString& app_dir, const QStringList& dirs,
                            const QHash<QString, QString>& variables, const QStringList& files = {},
                            const QString& working_dir = QStringLiteral("/somewhere")) {
    LocationEnvironment env;
    env.windows = windows;
    env.working_dir = working_dir;
    env.application_dir = app_dir;
    env.data_dir_from_program = QStringLiteral("../share/loudwise");
    env.home = windows ? QStringLiteral("C:/Users/ann") : QStringLiteral("/home/ann");
    env.variable = [variables](const char* name) { return variables.value(QString::fromLatin1(name)); };
    env.is_dir = [dirs](const QString& path) { return dirs.contains(path); };
    env.is_file = [files](const QString& path) { return files.contains(path); };
    return env;
}

}  // namespace

class TestFileLocations : public QObject {
    Q_OBJECT

private slots:
    void decide_data() {
        QTest::addColumn<LocationEnvironment>("env");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("settings_file");
        QTest::addColumn<QString>("log_folder");

        const QString bin = QStringLiteral("/usr/bin");
        const QString data_lang = QStringLiteral("/usr/share/loudwise/lang");
        const QHash<QString, QString> none;
        const QHash<QString, QString> xdg = {{"XDG_CONFIG_HOME", "/xdg/config"}, {"XDG_STATE_HOME", "/xdg/state/"}};

        QTest::newRow("portable: lang/ here wins over everything")
            << machine(false, bin, {"lang", data_lang}, xdg) << true << "lang" << "options.ini" << "";
        QTest::newRow("portable on Windows")
            << machine(true, "C:/Program Files/Loudwise", {"lang", "C:/Program Files/Loudwise/lang"},
                       {{"APPDATA", "C:/Users/ann/AppData/Roaming"}})
            << true << "lang" << "options.ini" << "";
        QTest::newRow("installed: the data folder, XDG defaults")
            << machine(false, bin, {data_lang}, none) << false << data_lang
            << "/home/ann/.config/loudwise/options.ini" << "/home/ann/.local/state/loudwise";
        QTest::newRow("installed: XDG variables")
            << machine(false, bin, {data_lang}, xdg) << false << data_lang << "/xdg/config/loudwise/options.ini"
            << "/xdg/state/loudwise";
        // An XDG variable counts only when it holds an absolute path; a relative one is skipped.
        QTest::newRow("relative XDG variables are ignored")
            << machine(false, bin, {data_lang}, {{"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", "st"}}) << false
            << data_lang << "/home/ann/.config/loudwise/options.ini" << "/home/ann/.local/state/loudwise";
        QTest::newRow("beside the program before the data folder")
            << machine(false, "/opt/loud/bin", {"/opt/loud/bin/lang", "/opt/loud/share/loudwise/lang"}, none)
            << false << "/opt/loud/bin/lang" << "/home/ann/.config/loudwise/options.ini"
            << "/home/ann/.local/state/loudwise";
        QTest::newRow("languages nowhere: the working directory's, settings per user")
            << machine(false, bin, {}, none) << false << "lang" << "/home/ann/.config/loudwise/options.ini"
            << "/home/ann/.local/state/loudwise";
        QTest::newRow("program folder unknown")
            << machine(false, "", {data_lang}, none) << false << "lang" << "/home/ann/.config/loudwise/options.ini"
            << "/home/ann/.local/state/loudwise";
        QTest::newRow("Windows: beside the program, APPDATA")
            << machine(true, "C:/Users/ann/AppData/Local/Programs/Loudwise",
                       {"C:/Users/ann/AppData/Local/Programs/Loudwise/lang"},
                       {{"APPDATA", "C:/Users/ann/AppData/Roaming"}, {"XDG_CONFIG_HOME", "/xdg"}})
            << false << "C:/Users/ann/AppData/Local/Programs/Loudwise/lang"
            << "C:/Users/ann/AppData/Roaming/Loudwise/options.ini" << "C:/Users/ann/AppData/Roaming/Loudwise";
        // Started from Explorer in the install folder, which holds lang/: the installer's uninstaller
        // beside the program says it is installed, so the user's files still go to the user's folder.
        const QString installed = QStringLiteral("C:/Program Files/Loudwise");
        const QHash<QString, QString> app_data = {{"APPDATA", "C:/Users/ann/AppData/Roaming"}};
        QTest::newRow("Windows: installed copy started in its own folder")
            << machine(true, installed, {"lang", installed + "/lang"}, app_data, {installed + "/uninstall.exe"},
                       "c:/program files/loudwise")
            << false << installed + "/lang" << "C:/Users/ann/AppData/Roaming/Loudwise/options.ini"
            << "C:/Users/ann/AppData/Roaming/Loudwise";
        QTest::newRow("Windows: unpacked copy started in its own folder")
            << machine(true, "D:/Loudwise", {"lang", "D:/Loudwise/lang"}, app_data, {}, "D:/Loudwise")
            << true << "lang" << "options.ini" << "";
        QTest::newRow("Windows: installed copy, another portable folder")
            << machine(true, installed, {"lang", installed + "/lang"}, app_data, {installed + "/uninstall.exe"},
                       "D:/Portable")
            << true << "lang" << "options.ini" << "";
        QTest::newRow("Windows: no data folder below the program, no APPDATA")
            << machine(true, "C:/Loud", {"C:/share/loudwise/lang"}, none) << false << "lang"
            << "C:/Users/ann/AppData/Roaming/Loudwise/options.ini" << "C:/Users/ann/AppData/Roaming/Loudwise";
    }
    void decide() {
        QFETCH(LocationEnvironment, env);
        QFETCH(bool, portable);
        QFETCH(QString, languages);
        QFETCH(QString, settings_file);
        QFETCH(QString, log_folder);
        const FileLocations where = loudwise::settings::file_locations(env);
        QCOMPARE(where.portable, portable);
        QCOMPARE(where.language_folder, languages);
        QCOMPARE(where.settings_file(), settings_file);
        QCOMPARE(where.log_folder, log_folder);
        QVERIFY(where.language_candidates.contains(languages));
    }

    // Installed: nothing is made at start-up; the first save, state write and log write make their
    // folders; nothing lands in the working directory.
    void user_folders_are_made_by_the_first_write() {
        loudwise::testing::ScopedWorkingDir here;
        loudwise::testing::ScopedUserFolders user;
        const FileLocations where = loudwise::settings::native_file_locations();
        QVERIFY(!where.portable);
        QCOMPARE(QDir(where.settings_folder).absolutePath(), QDir(user.settings_folder()).absolutePath());
        QCOMPARE(QDir(where.log_folder).absolutePath(), QDir(user.log_folder()).absolutePath());

        QString language = QStringLiteral("en_US");
        Config config(language, where);
        QVERIFY(QDir(user.path()).isEmpty());

        loudwise::logging::append_analysis_log(QStringLiteral("entry\n"), config, loudwise::logging::LogEntryPart::Begins);
        QVERIFY(QFile::exists(user.log_folder() + QStringLiteral("/analysis.log")));
        QString error;
        QVERIFY2(config.save_options(&error), qPrintable(error));
        QVERIFY(QFile::exists(user.settings_folder() + QStringLiteral("/options.ini")));
        const QString state = loudwise::settings::ui_state_path(config.file_name());
        QVERIFY(loudwise::settings::write_ui_state(state, {}));
        QCOMPARE(QFileInfo(state).absolutePath(), QDir(user.settings_folder()).absolutePath());

        QVERIFY2(QDir(here.path()).isEmpty(), qPrintable(QDir(here.path()).entryList().join(u' ')));
        // Read back by the next start.
        QString next_language;
        Config next(next_language, loudwise::settings::native_file_locations());
        QCOMPARE(next_language, QStringLiteral("en_US"));
        QCOMPARE(next.file_name(), config.file_name());
    }

    // A settings folder that cannot be made (a file is in its place) is a save failure, not a crash.
    void settings_folder_that_cannot_be_made() {
        loudwise::testing::ScopedWorkingDir here;
        loudwise::testing::ScopedUserFolders user;
        QDir().mkpath(QFileInfo(user.settings_folder()).absolutePath());
        QFile blocker(user.settings_folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString language = QStringLiteral("de_DE");
        Config config(language, loudwise::settings::native_file_locations());
        QString error;
        QVERIFY(!config.save_options(&error));
        QVERIFY2(error.contains(QStringLiteral("options.ini")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestFileLocations)
#include "test_file_locations.moc"
