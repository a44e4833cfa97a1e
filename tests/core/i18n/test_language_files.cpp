// The shipped language files against the key list in code: same keys, only their own
// placeholders, clean UTF-8, and preset names the preset tables can work with.

#include "work_dir.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/catalogue_keys.h"
#include "core/loudness/presets.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QtTest>

using namespace loudwise;

namespace {

QByteArray language_file_bytes(const QString& code) {
    QFile file(testing::source_dir() + QStringLiteral("/lang/") + code + i18n::LANG_FILE_EXTENSION);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The member names of the top-level object exactly as written, duplicates included (the JSON parser
// keeps only the last of a duplicate, which would hide a key given twice by mistake).
QStringList raw_member_names(const QByteArray& json) {
    QStringList names;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') --depth;
        else if (c == '"') {
            const qsizetype start = i + 1;
            for (++i; i < json.size() && json.at(i) != '"'; ++i)
                if (json.at(i) == '\\') ++i;
            qsizetype next = i + 1;
            while (next < json.size() && QChar::isSpace(uchar(json.at(next)))) ++next;
            if (depth == 1 && next < json.size() && json.at(next) == ':')
                names << QString::fromUtf8(json.mid(start, i - start));
        }
    }
    return names;
}

// What is wrong with the braces of `text` for a key that may use `allowed`. A key without
// placeholders is used verbatim, so any brace there would show as-is (or look like a placeholder).
QStringList brace_faults(const QString& text, const QStringList& allowed) {
    QStringList faults;
    if (allowed.isEmpty()) {
        if (text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('}')))
            faults << QStringLiteral("brace in a text without placeholders");
        return faults;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool doubled = i + 1 < text.size() && text.at(i + 1) == c;
        if (c == QLatin1Char('{') && !doubled) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0) {
                faults << QStringLiteral("unpaired {");
                break;
            }
            const QString name = text.mid(i + 1, close - i - 1);
            if (!allowed.contains(name)) faults << QStringLiteral("placeholder {%1} not allowed").arg(name);
            i = close;
        } else if (c == QLatin1Char('}') && !doubled) {
            faults << QStringLiteral("unpaired }");
        } else if (doubled) {
            ++i;
        }
    }
    return faults;
}

QJsonObject parsed(const QString& code) { return QJsonDocument::fromJson(language_file_bytes(code)).object(); }

QString fmt(const QJsonObject& texts, const char* key, const char* name, const char* value) {
    return i18n::format_text(texts.value(QLatin1String(key)).toString(),
                             {{QString::fromLatin1(name), QString::fromLatin1(value)}});
}

QStringList lufs_preset_names(const QJsonObject& t) {
    QStringList names{fmt(t, "lufs_preset_default_long", "lufs_value", "-14")};
    for (const char* key : {"lufs_preset_youtube", "lufs_preset_spotify", "lufs_preset_applemusic", "lufs_preset_tidal",
                            "lufs_preset_amazonmusic", "lufs_preset_podcast", "lufs_preset_podcast_speech",
                            "lufs_preset_gaming"})
        names << t.value(QLatin1String(key)).toString();
    names << fmt(t, "lufs_preset_broadcast_long", "lufs_value", "-23") << t.value(QLatin1String("lufs_preset_custom")).toString();
    return names;
}

QStringList true_peak_preset_names(const QJsonObject& t) {
    QStringList names{fmt(t, "true_peak_preset_default_long", "tp_value", "-1"),
                      fmt(t, "true_peak_preset_broadcast_long", "tp_value", "-2")};
    for (const char* key : {"true_peak_preset_cdmastering", "true_peak_preset_cdmastering_strict",
                            "true_peak_preset_nolimit", "true_peak_preset_custom"})
        names << t.value(QLatin1String(key)).toString();
    return names;
}

QStringList duplicates(const QStringList& names) {
    QStringList twice;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (seen.contains(name) && !twice.contains(name)) twice << name;
        seen.insert(name);
    }
    return twice;
}

QStringList names_of(const loudness::PresetTable& table) {
    QStringList names;
    for (const auto& entry : table) names << entry.first;
    return names;
}

}  // namespace

class TestLanguageFiles : public QObject {
    Q_OBJECT

private slots:
    void key_list_has_no_duplicates() {
        QSet<QString> seen;
        for (const auto& entry : i18n::catalogue_keys()) {
            QVERIFY2(!seen.contains(entry.key), qPrintable(entry.key));
            seen.insert(entry.key);
            QCOMPARE(i18n::find_catalogue_key(entry.key), &entry);
        }
        QCOMPARE(i18n::find_catalogue_key(QStringLiteral("no_such_key")), nullptr);
    }

    void encoding_data() { languages(); }
    void encoding() {
        QFETCH(QString, code);
        const QByteArray bytes = language_file_bytes(code);
        QVERIFY2(!bytes.isEmpty(), "language file missing or empty");
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(bytes);
        QVERIFY2(!decoder.hasError(), "not valid UTF-8");
        QVERIFY(!decoded.contains(QChar::ReplacementCharacter));
        // The catalogue reader must accept the file as it ships.
        QVERIFY(i18n::read_catalogue_file(testing::source_dir() + QStringLiteral("/lang/") + code + QStringLiteral(".json")));
    }

    void keys_match_the_key_list_data() { languages(); }
    void keys_match_the_key_list() {
        QFETCH(QString, code);
        const QByteArray bytes = language_file_bytes(code);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QVERIFY(doc.isObject());

        const QStringList written = raw_member_names(bytes);
        const QSet<QString> written_set(written.cbegin(), written.cend());
        const QStringList twice = duplicates(written);
        QVERIFY2(twice.isEmpty(), qPrintable(QStringLiteral("given twice: ") + twice.join(QStringLiteral(", "))));

        QSet<QString> expected;
        for (const auto& entry : i18n::catalogue_keys()) expected.insert(entry.key);
        QStringList missing = QStringList(expected.cbegin(), expected.cend());
        missing.removeIf([&](const QString& k) { return written_set.contains(k); });
        QStringList extra = written;
        extra.removeIf([&](const QString& k) { return expected.contains(k); });
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(QStringLiteral(", "))));
        QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("not catalogue keys: ") + extra.join(QStringLiteral(", "))));

        const QJsonObject object = doc.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
            QVERIFY2(!it.value().toString().trimmed().isEmpty(), qPrintable(it.key()));
        }
    }

    void placeholders_data() { languages(); }
    void placeholders() {
        QFETCH(QString, code);
        const QJsonObject texts = parsed(code);
        for (const auto& entry : i18n::catalogue_keys()) {
            const QStringList faults = brace_faults(texts.value(entry.key).toString(), entry.placeholders);
            QVERIFY2(faults.isEmpty(), qPrintable(entry.key + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
        }
        // The preset names carry their value only through the placeholder.
        for (const char* key : {"lufs_preset_default_long", "lufs_preset_broadcast_long"})
            QVERIFY2(texts.value(QLatin1String(key)).toString().contains(QStringLiteral("{lufs_value}")), key);
        for (const char* key : {"true_peak_preset_default_long", "true_peak_preset_broadcast_long"})
            QVERIFY2(texts.value(QLatin1String(key)).toString().contains(QStringLiteral("{tp_value}")), key);
    }

    // The lines that are shown or logged one by one, and texts that point at other texts.
    void text_layout_data() { languages(); }
    void text_layout() {
        QFETCH(QString, code);
        const QJsonObject texts = parsed(code);
        auto text = [&](const char* key) { return texts.value(QLatin1String(key)).toString(); };
        QVERIFY(text("normalization_start_message").split(QLatin1Char('\n')).size() >= 3);

        const QStringList paragraphs = text("about_description").split(QStringLiteral("\n\n"));
        QCOMPARE(paragraphs.size(), 2);
        for (const QString& paragraph : paragraphs) QVERIFY(!paragraph.trimmed().isEmpty());

        // The tool's output can be long: it closes the message, on lines of its own.
        for (const char* key : {"analysis_ffmpeg_error_message", "normalization_ffmpeg_error_message"})
            QVERIFY2(text(key).endsWith(QStringLiteral("\n{stderr}")), key);

        // The way to the setting is named with this language's own menu texts.
        const QString menu_path = i18n::without_mnemonic(text("menu_file")) + QStringLiteral(" > ") +
                                  i18n::without_mnemonic(text("menu_file_options"));
        for (const char* key : {"play_error_ffplay_not_found_message", "analysis_ffmpeg_not_found_error_message",
                                "normalization_ffmpeg_not_found_error_message"})
            QVERIFY2(text(key).contains(menu_path), key);
    }

    void preset_names_data() { languages(); }
    void preset_names() {
        QFETCH(QString, code);
        const QJsonObject texts = parsed(code);
        const QStringList lufs = lufs_preset_names(texts);
        const QStringList true_peak = true_peak_preset_names(texts);
        // Two presets with the same display name would collapse into one list entry.
        const QStringList same = duplicates(lufs) + duplicates(true_peak);
        QVERIFY2(same.isEmpty(), qPrintable(QStringLiteral("same name twice: ") + same.join(QStringLiteral(", "))));

        if (code == i18n::LANGUAGE_CODE_EN_US) {
            // en_US runs on the built-in English tables, whose custom entry is "Custom"; its
            // catalogue names should read the same as those tables.
            QCOMPARE(texts.value(QStringLiteral("lufs_preset_custom")).toString(), QStringLiteral("Custom"));
            QCOMPARE(texts.value(QStringLiteral("true_peak_preset_custom")).toString(), QStringLiteral("Custom"));
            QStringList english_lufs = names_of(loudness::lufs_presets_en());
            QStringList english_true_peak = names_of(loudness::true_peak_presets_en());
            QStringList sorted_lufs = lufs, sorted_true_peak = true_peak;
            english_lufs.sort();
            english_true_peak.sort();
            sorted_lufs.sort();
            sorted_true_peak.sort();
            QCOMPARE(sorted_lufs, english_lufs);
            QCOMPARE(sorted_true_peak, english_true_peak);
        }
    }

private:
    static void languages() {
        QTest::addColumn<QString>("code");
        for (const QString& code : i18n::LANGUAGE_CODES_LIST) QTest::newRow(qPrintable(code)) << code;
    }
};

QTEST_GUILESS_MAIN(TestLanguageFiles)
#include "test_language_files.moc"
