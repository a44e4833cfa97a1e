// The settings store: reading options.ini, writing it back, and reading it from another thread.

#include "work_dir.h"
#include "core/settings/config.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using loudwise::settings::Config;
using loudwise::testing::ScopedWorkingDir;

namespace {

const QString DEFAULT_LANGUAGE = QStringLiteral("en_US");

// Joins `lines`, each ended as the platform ends lines in text files.
QByteArray platform_lines(std::initializer_list<QByteArray> lines) {
#ifdef Q_OS_WIN
    const QByteArray end = "\r\n";
#else
    const QByteArray end = "\n";
#endif
    QByteArray out;
    for (const QByteArray& line : lines) out += line + end;
    return out;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void unreadable_file_counts_as_absent();
    void save_layout_data();
    void save_layout();
    void round_trip_data();
    void round_trip();
    void encoding_data();
    void encoding();
    void failed_save_keeps_old_file_data();
    void failed_save_keeps_old_file();
    void parse_whole_number_data();
    void parse_whole_number();
    void concurrent_reads();
    void normalization_choices_data();
    void normalization_choices();
};

void TestConfig::normalization_choices_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("two_pass");
    QTest::addColumn<bool>("verify");
    QTest::newRow("a file of the four keys reads them off")
        << QByteArray("[Settings]\nffmpeg_path = C:\\ff\nlog_file_size_kb = 2048\nsingle_log_entry_enabled = True\n"
                      "language = de_DE\n")
        << false << false;
    QTest::newRow("both on") << QByteArray("[Settings]\ntwo_pass_enabled = True\nverify_output_enabled = true\n") << true
                             << true;
    QTest::newRow("one on, other damaged") << QByteArray("[Settings]\nTWO_PASS_ENABLED: TRUE\nverify_output_enabled = yes\n")
                                           << true << false;
}

// The opt-in choices: off unless the file says "True"; written after the four older keys.
void TestConfig::normalization_choices() {
    QFETCH(QByteArray, file);
    QFETCH(bool, two_pass);
    QFETCH(bool, verify);
    ScopedWorkingDir dir;
    dir.write(QStringLiteral("options.ini"), file);
    QString language = DEFAULT_LANGUAGE;
    Config config(language);
    QCOMPARE(config.two_pass_enabled(), two_pass);
    QCOMPARE(config.verify_output_enabled(), verify);

    config.set_two_pass_enabled(!two_pass);
    config.set_verify_output_enabled(!verify);
    QString error;
    QVERIFY2(config.save_options(&error), qPrintable(error));
    const QList<QByteArray> lines = dir.read(QStringLiteral("options.ini")).trimmed().split('\n');
    QCOMPARE(lines.size(), 7);
    QVERIFY(lines.at(4).startsWith("language = "));
    QCOMPARE(lines.at(5).trimmed(), QByteArray("two_pass_enabled = ") + (two_pass ? "False" : "True"));
    QCOMPARE(lines.at(6).trimmed(), QByteArray("verify_output_enabled = ") + (verify ? "False" : "True"));
    QString again_language = DEFAULT_LANGUAGE;
    const Config again(again_language);
    QCOMPARE(again.two_pass_enabled(), !two_pass);
    QCOMPARE(again.verify_output_enabled(), !verify);
}

void TestConfig::load_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("ffmpeg_path");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("language");

    const QString tool = QStringLiteral("ffmpeg.exe");
    const QString en = DEFAULT_LANGUAGE;
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name) << true; };

    QTest::newRow("no file") << false << QByteArray() << tool << qint64(1024) << true << en;
    row("empty file") << QByteArray() << tool << qint64(1024) << true << en;
    row("only language") << QByteArray("[Settings]\nlanguage = pl_PL\n") << tool << qint64(1024) << true
                         << QStringLiteral("pl_PL");
    row("all four") << QByteArray("[Settings]\nffmpeg_path = C:\\ff\nlog_file_size_kb = 2048\n"
                                  "single_log_entry_enabled = False\nlanguage = de_DE\n")
                    << QStringLiteral("C:\\ff") << qint64(2048) << false << QStringLiteral("de_DE");

    const struct {
        const char* name;
        QByteArray value;
        qint64 size;
    } sizes[] = {
        {"size 2048", "2048", 2048},
        {"size 0", "0", 1024},
        {"size -5", "-5", 1024},
        {"size +7", "+7", 7},
        {"size 1.5", "1.5", 1024},
        {"size 1e3", "1e3", 1024},
        {"size abc", "abc", 1024},
        {"size empty", "", 1024},
        {"size above the dialog's limit", "99999", 99999},
        {"size 64-bit maximum", "9223372036854775807", 9223372036854775807LL},
        {"size beyond 64 bits", "9223372036854775808", 1024},
    };
    for (const auto& s : sizes) {
        row(s.name) << "[Settings]\nlog_file_size_kb = " + s.value + "\n" << tool << s.size << true << en;
    }

    const struct {
        const char* name;
        QByteArray value;
        bool single;
    } flags[] = {
        {"flag True", "True", true}, {"flag TRUE", "TRUE", true}, {"flag true", "true", true},
        {"flag False", "False", false}, {"flag yes", "yes", false}, {"flag 1", "1", false},
        {"flag on", "on", false}, {"flag empty", "", false}, {"flag true!", "true!", false},
    };
    for (const auto& f : flags) {
        row(f.name) << "[Settings]\nsingle_log_entry_enabled = " + f.value + "\n" << tool << qint64(1024) << f.single
                    << en;
    }

    row("section in lower case is another section")
        << QByteArray("[settings]\nffmpeg_path = C:\\ff\nlog_file_size_kb = 2048\nlanguage = de_DE\n") << tool
        << qint64(1024) << true << en;
    row("section name with inner blanks is another section")
        << QByteArray("[ Settings ]\nlanguage = de_DE\n") << tool << qint64(1024) << true << en;
    row("keys without case") << QByteArray("[Settings]\nFFMPEG_PATH = C:\\ff\nLanguage = de_DE\n")
                             << QStringLiteral("C:\\ff") << qint64(1024) << true << QStringLiteral("de_DE");
    row("colon separator, no blanks") << QByteArray("[Settings]\nffmpeg_path:C:\\ff\nlanguage:de_DE\n")
                                      << QStringLiteral("C:\\ff") << qint64(1024) << true << QStringLiteral("de_DE");
    row("first separator splits") << QByteArray("[Settings]\nffmpeg_path = C:\\a=b\nlanguage: x=y:z\n")
                                  << QStringLiteral("C:\\a=b") << qint64(1024) << true << QStringLiteral("x=y:z");
    row("blanks around key and value")
        << QByteArray("  [Settings]  \n \t ffmpeg_path \t=  C:\\f f \t\n") << QStringLiteral("C:\\f f") << qint64(1024)
        << true << en;
    row("comments, and # or ; inside a value")
        << QByteArray("# head\n[Settings]\n# ffmpeg_path = no\n  ; language = no\n"
                      "ffmpeg_path = C:\\a ; b # c\n")
        << QStringLiteral("C:\\a ; b # c") << qint64(1024) << true << en;
    row("per-cent signs are literal") << QByteArray("[Settings]\nffmpeg_path = C:\\100%\\%(language)s\\%%\n")
                                      << QStringLiteral("C:\\100%\\%(language)s\\%%") << qint64(1024) << true << en;
    row("damaged lines skipped")
        << QByteArray("[Settings]\njust words\n[unclosed\n= no key\nffmpeg_path = C:\\ff\n\x01\xff\nlanguage = de_DE\n")
        << QStringLiteral("C:\\ff") << qint64(1024) << true << QStringLiteral("de_DE");
    row("duplicate key, last wins") << QByteArray("[Settings]\nlanguage = de_DE\nlanguage = pl_PL\n") << tool
                                    << qint64(1024) << true << QStringLiteral("pl_PL");
    row("section given twice continues")
        << QByteArray("[Settings]\nlanguage = de_DE\n[Other]\nlanguage = xx\n[Settings]\nlog_file_size_kb = 5\n")
        << tool << qint64(5) << true << QStringLiteral("de_DE");
    row("key before the first header ignored") << QByteArray("language = de_DE\n[Settings]\nffmpeg_path = C:\\ff\n")
                                               << QStringLiteral("C:\\ff") << qint64(1024) << true << en;
    row("other sections ignored") << QByteArray("[Other]\nlanguage = de_DE\n[Settings]\n[More]\nffmpeg_path = x\n")
                                  << tool << qint64(1024) << true << en;
    row("text after the header's bracket") << QByteArray("[Settings] ; note\nlanguage = de_DE\n") << tool
                                           << qint64(1024) << true << QStringLiteral("de_DE");
    row("CRLF line ends") << QByteArray("[Settings]\r\nffmpeg_path = C:\\ff\r\nlanguage = de_DE\r\n\r\n")
                          << QStringLiteral("C:\\ff") << qint64(1024) << true << QStringLiteral("de_DE");
    row("CR line ends") << QByteArray("[Settings]\rffmpeg_path = C:\\ff\rlanguage = de_DE\r")
                        << QStringLiteral("C:\\ff") << qint64(1024) << true << QStringLiteral("de_DE");
    row("no final line end") << QByteArray("[Settings]\nlanguage = de_DE") << tool << qint64(1024) << true
                             << QStringLiteral("de_DE");
    row("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF[Settings]\r\nffmpeg_path = C:\\\xC5\x81\xC3\xB3\x64\xC5\xBA\r\n")
                                      << QStringLiteral(u"C:\\Łódź") << qint64(1024) << true << en;
    row("quoted value keeps its blanks") << QByteArray("[Settings]\nffmpeg_path = \"  C:\\ff \"\nlanguage = \"\"\n")
                                         << QStringLiteral("  C:\\ff ") << qint64(1024) << true << QString();
    row("lone quote stays") << QByteArray("[Settings]\nffmpeg_path = \"\n") << QStringLiteral("\"") << qint64(1024)
                            << true << en;
    row("empty tool folder") << QByteArray("[Settings]\nffmpeg_path =\n") << QString() << qint64(1024) << true << en;
}

void TestConfig::load() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, file);
    ScopedWorkingDir dir;
    if (exists) dir.write(QStringLiteral("options.ini"), file);

    QString language = DEFAULT_LANGUAGE;
    const Config config(language);

    QTEST(config.ffmpeg_path(), "ffmpeg_path");
    QTEST(config.log_file_size_kb(), "size");
    QTEST(config.single_log_entry_enabled(), "single");
    QTEST(language, "language");
    // Reading never creates or changes the file.
    QCOMPARE(QFile::exists(dir.file(QStringLiteral("options.ini"))), exists);
    if (exists) QCOMPARE(dir.read(QStringLiteral("options.ini")), file);
}

void TestConfig::unreadable_file_counts_as_absent() {
    ScopedWorkingDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("options.ini")));
    QString language = DEFAULT_LANGUAGE;
    const Config config(language);
    QCOMPARE(config.ffmpeg_path(), QStringLiteral("ffmpeg.exe"));
    QCOMPARE(config.log_file_size_kb(), qint64(1024));
    QCOMPARE(config.single_log_entry_enabled(), true);
    QCOMPARE(language, DEFAULT_LANGUAGE);
}

void TestConfig::save_layout_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("defaults, no file before")
        << QByteArray() << true
        << platform_lines({"[Settings]", "ffmpeg_path = ffmpeg.exe", "log_file_size_kb = 1024",
                           "single_log_entry_enabled = True", "language = en_US",
                           "two_pass_enabled = False", "verify_output_enabled = False", ""});
    QTest::newRow("extra keys, comments and sections dropped")
        << QByteArray("; made by hand\r\n[Other]\r\nx = 1\r\n[Settings]\r\n# note\r\nLANGUAGE: pl_PL\r\n"
                      "extra = 5\r\nlog_file_size_kb = 0\r\nffmpeg_path = C:\\ff\r\n[Tail]\r\ny = 2\r\n")
        << false
        << platform_lines({"[Settings]", "ffmpeg_path = C:\\ff", "log_file_size_kb = 1024",
                           "single_log_entry_enabled = False", "language = pl_PL",
                           "two_pass_enabled = False", "verify_output_enabled = False", ""});
    QTest::newRow("empty tool folder")
        << QByteArray("[Settings]\nffmpeg_path =\n") << true
        << platform_lines({"[Settings]", "ffmpeg_path = ", "log_file_size_kb = 1024",
                           "single_log_entry_enabled = True", "language = en_US",
                           "two_pass_enabled = False", "verify_output_enabled = False", ""});
}

void TestConfig::save_layout() {
    QFETCH(QByteArray, before);
    QFETCH(bool, single);
    ScopedWorkingDir dir;
    if (!before.isEmpty()) dir.write(QStringLiteral("options.ini"), before);

    QString language = DEFAULT_LANGUAGE;
    Config config(language);
    config.set_single_log_entry_enabled(single);
    QString error;
    QVERIFY2(config.save_options(&error), qPrintable(error));
    QTEST(dir.read(QStringLiteral("options.ini")), "expected");
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("options.ini")});
}

void TestConfig::round_trip_data() {
    QTest::addColumn<QString>("ffmpeg_path");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("language");

    QTest::newRow("awkward folder, blanks at both ends")
        << QStringLiteral(u"  C:\\100% ; #1 = [x]: Łódź Ärger\\%(language)s%%  ") << qint64(2048) << false
        << QStringLiteral("de_DE");
    QTest::newRow("tab at the end") << QStringLiteral("C:\\ff\t") << qint64(1) << true << QStringLiteral("pl_PL");
    QTest::newRow("quotes at the ends") << QStringLiteral("\"C:\\ff\"") << qint64(1024) << true
                                        << QStringLiteral("\"");
    QTest::newRow("one quote at an end") << QStringLiteral("\" lead") << qint64(1024) << true
                                         << QStringLiteral("trail\"");
    QTest::newRow("separators and comment marks first") << QStringLiteral("=:C") << qint64(1024) << true
                                                        << QStringLiteral("#x");
    QTest::newRow("empty tool folder") << QString() << qint64(99999) << true << QStringLiteral("en_US");
    QTest::newRow("language not one of the three") << QStringLiteral("/opt/ff") << qint64(1024) << true
                                                   << QStringLiteral("xx_YY-custom");
    QTest::newRow("language with blanks") << QStringLiteral("/opt/ff") << qint64(1024) << true
                                          << QStringLiteral(" fr ");
}

void TestConfig::round_trip() {
    QFETCH(QString, ffmpeg_path);
    QFETCH(qint64, size);
    QFETCH(bool, single);
    QFETCH(QString, language);
    ScopedWorkingDir dir;

    QString saved_language = language;
    Config saved(saved_language);
    saved.set_ffmpeg_path(ffmpeg_path);
    saved.set_log_file_size_kb(size);
    saved.set_single_log_entry_enabled(single);
    QString error;
    QVERIFY2(saved.save_options(&error), qPrintable(error));

    QString loaded_language = DEFAULT_LANGUAGE;
    const Config loaded(loaded_language);
    QCOMPARE(loaded.ffmpeg_path(), ffmpeg_path);
    QCOMPARE(loaded.log_file_size_kb(), size);
    QCOMPARE(loaded.single_log_entry_enabled(), single);
    QCOMPARE(loaded_language, language);
}

// Latin-1 stands in for a Windows code page: which text it holds is fixed, unlike the system's.
void TestConfig::encoding_data() {
    QTest::addColumn<QString>("ffmpeg_path");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("fits the code page")
        << QStringLiteral(u"C:\\Café") << QStringLiteral("en_US")
        << platform_lines({"[Settings]", "ffmpeg_path = C:\\Caf\xE9", "log_file_size_kb = 1024",
                           "single_log_entry_enabled = True", "language = en_US",
                           "two_pass_enabled = False", "verify_output_enabled = False", ""});
    QTest::newRow("folder outside the code page: all UTF-8")
        << QStringLiteral(u"C:\\Café\\Łódź") << QStringLiteral("en_US")
        << "\xEF\xBB\xBF" + platform_lines({"[Settings]", "ffmpeg_path = C:\\Caf\xC3\xA9\\\xC5\x81\xC3\xB3" "d\xC5\xBA",
                                             "log_file_size_kb = 1024", "single_log_entry_enabled = True",
                                             "language = en_US", "two_pass_enabled = False",
                                             "verify_output_enabled = False", ""});
    QTest::newRow("language outside the code page: all UTF-8")
        << QStringLiteral(u"C:\\Café") << QStringLiteral(u"ŁŁ")
        << "\xEF\xBB\xBF" + platform_lines({"[Settings]", "ffmpeg_path = C:\\Caf\xC3\xA9", "log_file_size_kb = 1024",
                                             "single_log_entry_enabled = True", "language = \xC5\x81\xC5\x81",
                                             "two_pass_enabled = False", "verify_output_enabled = False", ""});
}

void TestConfig::encoding() {
    QFETCH(QString, ffmpeg_path);
    QFETCH(QString, language);
    using loudwise::settings::parse_settings_file;
    using loudwise::settings::render_settings_file;

    const QByteArray bytes = render_settings_file(ffmpeg_path, 1024, true, language, {}, QStringConverter::Latin1);
    QTEST(bytes, "expected");
    const auto values = parse_settings_file(bytes, QStringConverter::Latin1);
    QCOMPARE(values.ffmpeg_path, ffmpeg_path);
    QCOMPARE(values.language, language);
}

void TestConfig::failed_save_keeps_old_file_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only folder") << QStringLiteral("read-only folder");
#ifdef Q_OS_UNIX
    QTest::newRow("write fails part way") << QStringLiteral("file size limit");
#endif
    QTest::newRow("line break in the folder") << QStringLiteral("line break");
}

void TestConfig::failed_save_keeps_old_file() {
    QFETCH(QString, failure);
    ScopedWorkingDir dir;
    const QString folder = dir.file(QStringLiteral("settings"));
    QVERIFY(QDir().mkpath(folder));
    const QString file_name = folder + QStringLiteral("/options.ini");
    const QByteArray old_file = "[Settings]\nffmpeg_path = C:\\old\nlanguage = de_DE\n";
    dir.write(QStringLiteral("settings/options.ini"), old_file);

    QString language = DEFAULT_LANGUAGE;
    Config config(language, file_name);
    QCOMPARE(config.ffmpeg_path(), QStringLiteral("C:\\old"));
    config.set_ffmpeg_path(failure == QStringLiteral("line break") ? QStringLiteral("C:\\new\n[Other]")
                                                                    : QStringLiteral("C:\\new"));
    language = QStringLiteral("pl_PL");
    const QString in_memory = config.ffmpeg_path();

    QString error;
    bool saved = true;
    if (failure == QStringLiteral("read-only folder")) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user may write into a read-only folder");
        }
        saved = config.save_options(&error);
#ifdef Q_OS_UNIX
    } else if (failure == QStringLiteral("file size limit")) {
        // Every new file stops growing after a few bytes, as on a full disk.
        rlimit previous{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = 16;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        saved = config.save_options(&error);
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, old_handler);
#endif
    } else {
        saved = config.save_options(&error);
    }

    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    qInfo("description: %s", qPrintable(error));
    QCOMPARE(dir.read(QStringLiteral("settings/options.ini")), old_file);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("options.ini")});
    QCOMPARE(config.ffmpeg_path(), in_memory);
    QCOMPARE(language, QStringLiteral("pl_PL"));
}

void TestConfig::parse_whole_number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");

    QTest::newRow("plain") << QStringLiteral("2048") << true << qint64(2048);
    QTest::newRow("blanks around") << QStringLiteral(" \t512 ") << true << qint64(512);
    QTest::newRow("plus sign") << QStringLiteral("+7") << true << qint64(7);
    QTest::newRow("minus sign") << QStringLiteral("-5") << true << qint64(-5);
    QTest::newRow("leading zeros") << QStringLiteral("007") << true << qint64(7);
    QTest::newRow("64-bit maximum") << QStringLiteral("9223372036854775807")
                                    << true << qint64(9223372036854775807LL);
    QTest::newRow("64-bit minimum") << QStringLiteral("-9223372036854775808")
                                    << true << qint64(-9223372036854775807LL - 1);
    QTest::newRow("above 64 bits") << QStringLiteral("9223372036854775808") << false << qint64(0);
    QTest::newRow("below 64 bits") << QStringLiteral("-9223372036854775809") << false << qint64(0);
    QTest::newRow("decimal point") << QStringLiteral("1.5") << false << qint64(0);
    QTest::newRow("exponent") << QStringLiteral("1e3") << false << qint64(0);
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << false << qint64(0);
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("only blanks") << QStringLiteral("   ") << false << qint64(0);
    QTest::newRow("letters") << QStringLiteral("abc") << false << qint64(0);
    QTest::newRow("sign alone") << QStringLiteral("-") << false << qint64(0);
    QTest::newRow("two signs") << QStringLiteral("+-5") << false << qint64(0);
    QTest::newRow("blank after sign") << QStringLiteral("- 5") << false << qint64(0);
    QTest::newRow("blank inside") << QStringLiteral("12 3") << false << qint64(0);
    QTest::newRow("digit group separator") << QStringLiteral("1,024") << false << qint64(0);
    QTest::newRow("non-ASCII digits") << QStringLiteral(u"\u0661\u0662") << false << qint64(0);
    QTest::newRow("full-width digits") << QStringLiteral(u"\uFF11\uFF12") << false << qint64(0);
}

void TestConfig::parse_whole_number() {
    QFETCH(QString, text);
    const std::optional<qint64> result = loudwise::settings::parse_whole_number(text);
    QTEST(result.has_value(), "valid");
    QTEST(result.value_or(0), "value");
}

// A worker reads while the GUI thread stores: every read must be a whole value, old or new.
void TestConfig::concurrent_reads() {
    ScopedWorkingDir dir;
    QString language = DEFAULT_LANGUAGE;
    Config config(language);
    const QString first = QString(4096, u'a');
    const QString second = QString(4096, u'b');
    const QString start = config.ffmpeg_path();

    std::atomic<bool> stop{false};
    std::atomic<int> bad_reads{0};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const QString path = config.ffmpeg_path();
            const qint64 size = config.log_file_size_kb();
            if ((path != first && path != second && path != start) || (size != 1024 && size != 1 && size != 2)) {
                bad_reads.fetch_add(1);
            }
            (void)config.single_log_entry_enabled();
            reads.fetch_add(1);
        }
    });
    for (int i = 1; i <= 20000; ++i) {
        config.set_ffmpeg_path(i % 2 ? first : second);
        config.set_log_file_size_kb(i % 2 ? 1 : 2);
        config.set_single_log_entry_enabled(i % 2 != 0);
    }
    while (reads.load() < 1000) std::this_thread::yield();
    stop.store(true);
    reader.join();
    QCOMPARE(bad_reads.load(), 0);
    QCOMPARE(config.ffmpeg_path(), second);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
