// Where the tools are looked for: the join rule of both platforms and the default tool folder setting.

#include "fake_tool_script.h"
#include "core/tools/tools.h"
#include "core/settings/config.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace loudwise::tools;
using loudwise::settings::CONFIG_DEFAULT_FFMPEG_PATH;

Q_DECLARE_METATYPE(loudwise::tools::PathRule)
Q_DECLARE_METATYPE(loudwise::tools::Tool)

class TestToolPaths : public QObject {
    Q_OBJECT
private slots:
    void executable_names() {
        QCOMPARE(executable_name(Tool::Ffmpeg, PathRule::Windows), QStringLiteral("ffmpeg.exe"));
        QCOMPARE(executable_name(Tool::Ffplay, PathRule::Windows), QStringLiteral("ffplay.exe"));
        QCOMPARE(executable_name(Tool::Ffmpeg, PathRule::Posix), QStringLiteral("ffmpeg"));
        QCOMPARE(executable_name(Tool::Ffplay, PathRule::Posix), QStringLiteral("ffplay"));
#ifdef Q_OS_WIN
        QCOMPARE(native_path_rule(), PathRule::Windows);
#else
        QCOMPARE(native_path_rule(), PathRule::Posix);
#endif
    }

    void join_data() {
        QTest::addColumn<PathRule>("rule");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        const auto win = PathRule::Windows;
        const auto posix = PathRule::Posix;
        QTest::newRow("win empty folder") << win << "" << "ffmpeg.exe";
        QTest::newRow("win bare drive") << win << "C:" << "C:ffmpeg.exe";
        QTest::newRow("win bare drive, lower case") << win << "d:" << "d:ffmpeg.exe";
        QTest::newRow("win drive root") << win << "C:\\" << "C:\\ffmpeg.exe";
        QTest::newRow("win trailing backslash") << win << "C:\\ffmpeg\\bin\\" << "C:\\ffmpeg\\bin\\ffmpeg.exe";
        QTest::newRow("win trailing slash") << win << "C:/ffmpeg/bin/" << "C:/ffmpeg/bin/ffmpeg.exe";
        QTest::newRow("win ordinary folder") << win << "C:\\ffmpeg\\bin" << "C:\\ffmpeg\\bin\\ffmpeg.exe";
        QTest::newRow("win forward slashes") << win << "C:/ffmpeg/bin" << "C:/ffmpeg/bin\\ffmpeg.exe";
        QTest::newRow("win relative folder") << win << "tools" << "tools\\ffmpeg.exe";
        QTest::newRow("win network share") << win << "\\\\server\\share" << "\\\\server\\share\\ffmpeg.exe";
        QTest::newRow("win blanks and umlauts")
            << win << "C:\\Program Files\\Töne" << "C:\\Program Files\\Töne\\ffmpeg.exe";
        QTest::newRow("win digit and colon is no drive") << win << "1:" << "1:\\ffmpeg.exe";
        QTest::newRow("win drive and folder letter") << win << "C:a" << "C:a\\ffmpeg.exe";
        QTest::newRow("win default value as folder") << win << "ffmpeg.exe" << "ffmpeg.exe\\ffmpeg.exe";
        QTest::newRow("posix empty folder") << posix << "" << "ffmpeg.exe";
        QTest::newRow("posix ordinary folder") << posix << "/usr/bin" << "/usr/bin/ffmpeg.exe";
        QTest::newRow("posix trailing slash") << posix << "/usr/bin/" << "/usr/bin/ffmpeg.exe";
        QTest::newRow("posix root") << posix << "/" << "/ffmpeg.exe";
        QTest::newRow("posix relative folder") << posix << "tools" << "tools/ffmpeg.exe";
        QTest::newRow("posix drive-like name is a folder") << posix << "C:" << "C:/ffmpeg.exe";
        QTest::newRow("posix backslash is an ordinary letter") << posix << "dir\\" << "dir\\/ffmpeg.exe";
    }
    void join() {
        QFETCH(PathRule, rule);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(join_tool_path(folder, QStringLiteral("ffmpeg.exe"), rule), expected);
    }

    // The machine is described by `files` (what exists) and `on_path` (what a PATH search finds).
    void resolve_data() {
        QTest::addColumn<PathRule>("rule");
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("app_dir");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("on_path");
        QTest::addColumn<QString>("expected");
        const auto win = PathRule::Windows;
        const auto posix = PathRule::Posix;
        const QString def = CONFIG_DEFAULT_FFMPEG_PATH;
        const QString app = QStringLiteral("C:\\Apps\\Loud");
        const QStringList both_beside = {"C:\\Apps\\Loud\\ffmpeg.exe", "C:\\Apps\\Loud\\ffplay.exe"};
        const QStringList both_on_path = {"C:\\bin\\ffmpeg.exe", "C:\\bin\\ffplay.exe"};

        QTest::newRow("default, beside the program") << win << Tool::Ffmpeg << def << app << both_beside
                                                     << both_on_path << "C:\\Apps\\Loud\\ffmpeg.exe";
        QTest::newRow("default, ffplay beside the program") << win << Tool::Ffplay << def << app << both_beside
                                                            << both_on_path << "C:\\Apps\\Loud\\ffplay.exe";
        QTest::newRow("default, only on PATH") << win << Tool::Ffmpeg << def << app << QStringList{} << both_on_path
                                               << "C:\\bin\\ffmpeg.exe";
        QTest::newRow("default, other tool beside, this one on PATH")
            << win << Tool::Ffplay << def << app << QStringList{"C:\\Apps\\Loud\\ffmpeg.exe"} << both_on_path
            << "C:\\bin\\ffplay.exe";
        QTest::newRow("default, nowhere") << win << Tool::Ffmpeg << def << app << QStringList{} << QStringList{}
                                          << "ffmpeg.exe";
        QTest::newRow("default, program folder unknown") << win << Tool::Ffmpeg << def << "" << both_beside
                                                         << both_on_path << "C:\\bin\\ffmpeg.exe";
        QTest::newRow("default, posix names") << posix << Tool::Ffplay << def << "/opt/loud"
                                              << QStringList{"/opt/loud/ffplay"} << QStringList{"/usr/bin/ffplay"}
                                              << "/opt/loud/ffplay";
        QTest::newRow("default, posix nowhere") << posix << Tool::Ffmpeg << def << "/opt/loud" << QStringList{}
                                                << QStringList{} << "ffmpeg";
        QTest::newRow("chosen folder wins over everything") << win << Tool::Ffmpeg << "D:\\ffmpeg\\bin" << app
                                                            << both_beside << both_on_path
                                                            << "D:\\ffmpeg\\bin\\ffmpeg.exe";
        QTest::newRow("chosen folder need not exist") << win << Tool::Ffplay << "D:\\missing" << app
                                                      << QStringList{} << QStringList{} << "D:\\missing\\ffplay.exe";
        QTest::newRow("chosen folder with forward slashes")
            << win << Tool::Ffmpeg << "C:/ffmpeg/bin" << app << QStringList{} << QStringList{}
            << "C:\\ffmpeg\\bin\\ffmpeg.exe";
        QTest::newRow("default, beside a program folder in Qt's form")
            << win << Tool::Ffplay << def << "C:/Apps/Loud" << QStringList{"C:/Apps/Loud\\ffplay.exe"}
            << both_on_path << "C:\\Apps\\Loud\\ffplay.exe";
        QTest::newRow("default, on PATH in Qt's form") << win << Tool::Ffmpeg << def << app << QStringList{}
                                                       << QStringList{"C:/bin/ffmpeg.exe"} << "C:\\bin\\ffmpeg.exe";
        QTest::newRow("posix keeps backslashes") << posix << Tool::Ffmpeg << "dir\\sub" << "/opt/loud"
                                                 << QStringList{} << QStringList{} << "dir\\sub/ffmpeg";
        QTest::newRow("empty setting, beside the program") << win << Tool::Ffmpeg << "" << app << both_beside
                                                           << both_on_path << "C:\\Apps\\Loud\\ffmpeg.exe";
        QTest::newRow("empty setting, posix on PATH") << posix << Tool::Ffplay << "" << "/usr/bin" << QStringList{}
                                                      << QStringList{"/usr/bin/ffplay"} << "/usr/bin/ffplay";
    }
    void resolve() {
        QFETCH(PathRule, rule);
        QFETCH(Tool, tool);
        QFETCH(QString, setting);
        QFETCH(QString, app_dir);
        QFETCH(QStringList, files);
        QFETCH(QStringList, on_path);
        QFETCH(QString, expected);

        ToolEnvironment env;
        env.rule = rule;
        env.application_dir = app_dir;
        env.find_on_path = [&](const QString& name) {
            for (const QString& path : on_path)  // Qt's search answers with "/" on Windows too
                if (path.endsWith(QLatin1Char('/') + name) ||
                    (rule == PathRule::Windows && path.endsWith(QLatin1Char('\\') + name)))
                    return path;
            return QString();
        };
        env.is_file = [&](const QString& path) { return files.contains(path); };

        QCOMPARE(tool_path(tool, setting, env), expected);
    }

    void resolve_without_lookups() {
        ToolEnvironment env;
        env.rule = PathRule::Windows;
        env.application_dir = QStringLiteral("C:\\Apps");
        QCOMPARE(tool_path(Tool::Ffmpeg, CONFIG_DEFAULT_FFMPEG_PATH, env), QStringLiteral("ffmpeg.exe"));
    }

    // The real machine: a folder setting finds the tool there; the default finds it on PATH here,
    // since the test program's folder holds no ffmpeg.
    void resolve_on_this_machine() {
        QTemporaryDir dir;
        QVERIFY(loudwise::testing::install_fake_tools(dir.path()));
        const QString expected = QDir(dir.path()).filePath(executable_name(Tool::Ffplay, native_path_rule()));
        QCOMPARE(QDir::cleanPath(tool_path(Tool::Ffplay, dir.path())), QDir::cleanPath(expected));

        const QString name = executable_name(Tool::Ffmpeg, native_path_rule());
        QVERIFY(!QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(name)));
        const QString on_path = QStandardPaths::findExecutable(name);
        QCOMPARE(tool_path(Tool::Ffmpeg, CONFIG_DEFAULT_FFMPEG_PATH),
                 on_path.isEmpty() ? name : QDir::toNativeSeparators(on_path));
    }
};

QTEST_GUILESS_MAIN(TestToolPaths)
#include "test_tool_paths.moc"
