// Lookup, formatting, reading a language file and loading with its fallback.

#include "work_dir.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/loudness/presets.h"

#include <QDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace loudwise;
using testing::ScopedWorkingDir;

namespace {

const QByteArray EN_FILE = R"({"menu_file": "File", "app_title": "Loudwise"})";

// Tables that no rebuild produces, to see whether a load rebuilt them.
loudness::PresetTables marker_tables() {
    return {{{QStringLiteral("Marker"), QStringLiteral("-1")}}, {}, {QStringLiteral("Marker")}, {}};
}

bool is_marker(const loudness::PresetTables& t) { return t.lufs_names == QStringList{QStringLiteral("Marker")}; }

bool is_english(const loudness::PresetTables& t) {
    return t.lufs == loudness::lufs_presets_en() && t.true_peak == loudness::true_peak_presets_en();
}

}  // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void init() { testing::reset_core_state(); }
    void cleanup() { testing::reset_core_state(); }

    void lookup() {
        QCOMPARE(i18n::get_text(QStringLiteral("menu_file")), QStringLiteral("[menu_file]"));

        i18n::set_catalogue({{QStringLiteral("menu_file"), QStringLiteral("File")},
                             {QStringLiteral("blank"), QString()},
                             {QStringLiteral("open"), QStringLiteral("Open {filename} {{as is}}")}});
        QCOMPARE(i18n::get_text(QStringLiteral("menu_file")), QStringLiteral("File"));
        QCOMPARE(i18n::get_text(QStringLiteral("blank")), QString());
        QCOMPARE(i18n::get_text(QStringLiteral("absent")), QStringLiteral("[absent]"));
        // Without values the text is used verbatim, doubled braces included.
        QCOMPARE(i18n::get_text(QStringLiteral("open")), QStringLiteral("Open {filename} {{as is}}"));
        QCOMPARE(i18n::get_text(QStringLiteral("open"), {{QStringLiteral("filename"), QStringLiteral("a.wav")}}),
                 QStringLiteral("Open a.wav {as is}"));
        QCOMPARE(i18n::get_text(QStringLiteral("absent"), {{QStringLiteral("absent"), QStringLiteral("x")}}),
                 QStringLiteral("[absent]"));
    }

    void format_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no placeholder") << "plain text" << "plain text";
        QTest::newRow("repeated and mixed") << "{a}-{b}-{a}" << "1-2-1";
        QTest::newRow("unknown name stays") << "{a} {nope}" << "1 {nope}";
        QTest::newRow("doubled braces") << "{{a}} {{ }}" << "{a} { }";
        QTest::newRow("literal around placeholder") << "{{{a}}}" << "{1}";
        QTest::newRow("unpaired open") << "x {a" << "x {a";
        QTest::newRow("unpaired close") << "x } y" << "x } y";
        QTest::newRow("empty name") << "{}" << "{}";
        QTest::newRow("open before placeholder") << "{x{a}" << "{x1";
        QTest::newRow("value not formatted again") << "{braced}" << "{b}";
        QTest::newRow("empty value") << "[{empty}]" << "[]";
        QTest::newRow("non-ASCII around") << QStringLiteral("Größe {a} źł") << QStringLiteral("Größe 1 źł");
        QTest::newRow("multi-line") << "{a}\n{b}\n" << "1\n2\n";
    }
    void format_text() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const i18n::FormatValues values{{QStringLiteral("a"), QStringLiteral("1")},
                                        {QStringLiteral("b"), QStringLiteral("2")},
                                        {QStringLiteral("braced"), QStringLiteral("{b}")},
                                        {QStringLiteral("empty"), QString()}};
        QCOMPARE(i18n::format_text(text, values), expected);
    }

    void read_rejects_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" R"({"a": "1"})");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("blanks only") << QByteArray(" \n\t");
        QTest::newRow("trailing comma") << QByteArray(R"({"a": "1",})");
        QTest::newRow("line comment") << QByteArray("{\"a\": \"1\"} // note");
        QTest::newRow("block comment") << QByteArray(R"({/* note */ "a": "1"})");
        QTest::newRow("truncated") << QByteArray(R"({"a": "1")");
        QTest::newRow("single quotes") << QByteArray(R"({'a': '1'})");
        QTest::newRow("array") << QByteArray(R"([{"a": "1"}])");
        QTest::newRow("string") << QByteArray(R"("a")");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\": \"\xC3\x28\"}");
    }
    void read_rejects() {
        QFETCH(QByteArray, bytes);
        ScopedWorkingDir dir;
        dir.write(QStringLiteral("x.json"), bytes);
        QCOMPARE(i18n::read_catalogue_file(dir.file(QStringLiteral("x.json"))), std::nullopt);
    }

    void read_unreadable_paths() {
        ScopedWorkingDir dir;
        QCOMPARE(i18n::read_catalogue_file(dir.file(QStringLiteral("missing.json"))), std::nullopt);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.json")));
        QCOMPARE(i18n::read_catalogue_file(dir.file(QStringLiteral("folder.json"))), std::nullopt);
    }

    void read_members_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<i18n::Catalogue>("expected");
        QTest::newRow("empty object") << QByteArray("{}") << i18n::Catalogue{};
        QTest::newRow("duplicate: last wins")
            << QByteArray(R"({"a": "first", "b": "x", "a": "last"})")
            << i18n::Catalogue{{"a", "last"}, {"b", "x"}};
        // The last occurrence counts even when it is not a text: the member is then left out.
        QTest::newRow("duplicate: last not a text")
            << QByteArray(R"({"a": "first", "a": 5})") << i18n::Catalogue{};
        QTest::newRow("non-text members left out")
            << QByteArray(R"({"n": 1, "t": true, "z": null, "o": {"k": "v"}, "l": ["v"], "s": "kept"})")
            << i18n::Catalogue{{"s", "kept"}};
        QTest::newRow("empty text kept") << QByteArray(R"({"e": ""})") << i18n::Catalogue{{"e", ""}};
        QTest::newRow("escapes and UTF-8")
            << QByteArray("{\"m\": \"one\\ntwo \\u00e4 \xC5\x82\xC3\xB3\", \"q\": \"\\\"{x}\\\"\"}")
            << i18n::Catalogue{{"m", QStringLiteral("one\ntwo ä łó")}, {"q", "\"{x}\""}};
    }
    void read_members() {
        QFETCH(QByteArray, bytes);
        QFETCH(i18n::Catalogue, expected);
        ScopedWorkingDir dir;
        dir.write(QStringLiteral("x.json"), bytes);
        const auto texts = i18n::read_catalogue_file(dir.file(QStringLiteral("x.json")));
        QVERIFY(texts.has_value());
        QCOMPARE(*texts, expected);
    }

    // lang/en_US.json is always valid here; `de_file` and `fr_file` are written as lang/de_DE.json
    // and lang/fr_FR.json unless empty.
    void load_language_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("de_file");
        QTest::addColumn<bool>("de_is_folder");
        QTest::addColumn<QByteArray>("fr_file");
        QTest::addColumn<QString>("expected_text");
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<bool>("english_tables");

        const QString de = i18n::language_file_path(QStringLiteral("de_DE"));
        const QString en = i18n::language_file_path(QStringLiteral("en_US"));
        const QString fr = i18n::language_file_path(QStringLiteral("fr_FR"));
        const QByteArray de_file = R"({"menu_file": "Datei"})";
        const QByteArray fr_file = R"({"menu_file": "Fichier"})";
        const QByteArray none;

        // The German tables come from the catalogue; only their rebuild is checked here.
        QTest::newRow("de present") << "de_DE" << de_file << false << none << "Datei" << QStringList{de} << false;
        QTest::newRow("de missing") << "de_DE" << none << false << none << "File" << QStringList{de, en} << true;
        QTest::newRow("de with byte-order mark")
            << "de_DE" << QByteArray("\xEF\xBB\xBF") + de_file << false << none << "File" << QStringList{de, en} << true;
        QTest::newRow("de blank") << "de_DE" << QByteArray(" ") << false << none << "File" << QStringList{de, en} << true;
        QTest::newRow("de an array")
            << "de_DE" << QByteArray(R"(["Datei"])") << false << none << "File" << QStringList{de, en} << true;
        QTest::newRow("de a folder") << "de_DE" << none << true << none << "File" << QStringList{de, en} << true;
        QTest::newRow("en asked") << "en_US" << de_file << false << none << "File" << QStringList{en} << true;
        QTest::newRow("unknown code, no file") << "fr_FR" << none << false << none << "File" << QStringList{fr, en} << true;
        QTest::newRow("unknown code with file")
            << "fr_FR" << none << false << fr_file << "Fichier" << QStringList{fr} << true;
    }
    void load_language() {
        QFETCH(QString, code);
        QFETCH(QByteArray, de_file);
        QFETCH(bool, de_is_folder);
        QFETCH(QByteArray, fr_file);
        QFETCH(QString, expected_text);
        QFETCH(QStringList, attempts);
        QFETCH(bool, english_tables);

        ScopedWorkingDir dir;
        dir.write(QStringLiteral("lang/en_US.json"), EN_FILE);
        if (!de_file.isEmpty()) dir.write(QStringLiteral("lang/de_DE.json"), de_file);
        if (de_is_folder) QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lang/de_DE.json")));
        if (!fr_file.isEmpty()) dir.write(QStringLiteral("lang/fr_FR.json"), fr_file);

        QStringList tried;
        i18n::set_load_observer([&](const QString& path) { tried << path; });
        i18n::current_language() = code;
        i18n::set_catalogue({{QStringLiteral("stale"), QStringLiteral("old")}});
        loudness::presets() = marker_tables();

        QVERIFY(i18n::load_language(code));
        QCOMPARE(tried, attempts);
        QCOMPARE(i18n::get_text(QStringLiteral("menu_file")), expected_text);
        // The loaded file replaces the catalogue whole: nothing of the previous one, nor of the
        // default language when the file asked for was loaded.
        QCOMPARE(i18n::get_text(QStringLiteral("stale")), QStringLiteral("[stale]"));
        if (attempts.size() == 1 && code != i18n::LANGUAGE_CODE_EN_US)
            QCOMPARE(i18n::get_text(QStringLiteral("app_title")), QStringLiteral("[app_title]"));
        QCOMPARE(i18n::current_language(), code);  // a fallback still names the language asked for
        QVERIFY(!is_marker(loudness::presets()));   // the tables were rebuilt
        if (english_tables) QVERIFY(is_english(loudness::presets()));
    }

    // Neither the file asked for nor the default can be loaded.
    void load_language_fails_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("en_file");
        QTest::addColumn<QStringList>("attempts");
        const QString de = i18n::language_file_path(QStringLiteral("de_DE"));
        const QString en = i18n::language_file_path(QStringLiteral("en_US"));
        QTest::newRow("en invalid, en asked") << "en_US" << QByteArray(R"({"menu_file": "File",})") << QStringList{en, en};
        QTest::newRow("en missing, en asked") << "en_US" << QByteArray() << QStringList{en, en};
        QTest::newRow("en missing, de asked") << "de_DE" << QByteArray() << QStringList{de, en};
    }
    void load_language_fails() {
        QFETCH(QString, code);
        QFETCH(QByteArray, en_file);
        QFETCH(QStringList, attempts);

        ScopedWorkingDir dir;
        if (!en_file.isEmpty()) dir.write(QStringLiteral("lang/en_US.json"), en_file);
        i18n::set_catalogue({{QStringLiteral("menu_file"), QStringLiteral("Before")}});
        const auto before = i18n::catalogue();
        loudness::presets() = marker_tables();
        QStringList tried;
        i18n::set_load_observer([&](const QString& path) { tried << path; });
        i18n::current_language() = code;

        QVERIFY(!i18n::load_language(code));
        QCOMPARE(tried, attempts);
        QCOMPARE(i18n::catalogue(), before);
        QCOMPARE(i18n::get_text(QStringLiteral("menu_file")), QStringLiteral("Before"));
        QVERIFY(is_marker(loudness::presets()));
        QCOMPARE(i18n::current_language(), code);
    }

    // A worker's lookup during a language switch sees one whole catalogue, never a mix.
    void replacement_is_whole() {
        auto make = [](const QString& word) {
            i18n::Catalogue texts;
            for (int i = 0; i < 50; ++i) texts.insert(QStringLiteral("k%1").arg(i), word);
            return texts;
        };
        const i18n::Catalogue first = make(QStringLiteral("one")), second = make(QStringLiteral("two"));
        i18n::set_catalogue(first);
        std::atomic<bool> stop{false};
        std::atomic<int> mixed{0};
        std::thread reader([&] {
            while (!stop) {
                const auto snapshot = i18n::catalogue();
                const QString word = snapshot->value(QStringLiteral("k0"));
                for (auto it = snapshot->cbegin(); it != snapshot->cend(); ++it)
                    if (it.value() != word) ++mixed;
            }
        });
        for (int i = 0; i < 2000; ++i) i18n::set_catalogue(i % 2 ? first : second);
        stop = true;
        reader.join();
        QCOMPARE(mixed.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
