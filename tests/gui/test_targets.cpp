// Loudness targets: the number grammar and value text of custom values, the resolution of one target,
// the preset tables with their display order, and resolve_loudness_targets in the real window.

#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"
#include "gui/target_fields.h"
#include "core/loudness/targets.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace loudwise;
using loudness::TargetResolution;
using Kind = TargetResolution::Kind;

namespace {

const i18n::Catalogue& english_catalogue() {
    static const i18n::Catalogue texts = {
        {"lufs_preset_default_long", "Default ({lufs_value} LUFS)"},
        {"lufs_preset_custom", "Custom"},
        {"true_peak_preset_default_long", "Default ({tp_value} dBTP)"},
        {"true_peak_preset_custom", "Custom"},
    };
    return texts;
}

// German-like: an umlaut and a lower-case initial among the names.
const i18n::Catalogue& german_catalogue() {
    static const i18n::Catalogue texts = {
        {"lufs_preset_default_long", "Standard ({lufs_value} LUFS)"},
        {"lufs_preset_youtube", "YouTube (-14 LUFS)"},
        {"lufs_preset_spotify", "Spotify (-14 LUFS)"},
        {"lufs_preset_applemusic", "Apple Music (-16 LUFS)"},
        {"lufs_preset_tidal", "Tidal (-14 LUFS)"},
        {"lufs_preset_amazonmusic", "amazon Music (-16 LUFS)"},
        {"lufs_preset_podcast", "Podcast (-16 LUFS)"},
        {"lufs_preset_podcast_speech", "Podcast (Sprache, -19 LUFS)"},
        {"lufs_preset_gaming", "Übungsspiele (-20 LUFS)"},
        {"lufs_preset_broadcast_long", "Rundfunk EBU R128 ({lufs_value} LUFS)"},
        {"lufs_preset_custom", "Benutzerdefiniert"},
        {"true_peak_preset_default_long", "Standard ({tp_value} dBTP)"},
        {"true_peak_preset_broadcast_long", "Rundfunk ({tp_value} dBTP)"},
        {"true_peak_preset_cdmastering", "CD-Mastering (Standard, -1 dBTP)"},
        {"true_peak_preset_cdmastering_strict", "CD-Mastering (Streng, -0,3 dBTP)"},
        {"true_peak_preset_nolimit", "ohne Grenze (0 dBTP)"},
        {"true_peak_preset_custom", "Benutzerdefiniert"},
    };
    return texts;
}

// Polish-like: Polish letters, and two names that first differ in U+FF02 against U+1F399, which
// UTF-16 code units would order the other way round.
const i18n::Catalogue& polish_catalogue() {
    static const i18n::Catalogue texts = {
        {"lufs_preset_default_long", "Domyślny ({lufs_value} LUFS)"},
        {"lufs_preset_youtube", "YouTube (-14 LUFS)"},
        {"lufs_preset_spotify", "Spotify (-14 LUFS)"},
        {"lufs_preset_applemusic", "Apple Music (-16 LUFS)"},
        {"lufs_preset_tidal", "Tidal (-14 LUFS)"},
        {"lufs_preset_amazonmusic", "Amazon Music (-16 LUFS)"},
        {"lufs_preset_podcast", "Podcast \U0001F399 (-16 LUFS)"},
        {"lufs_preset_podcast_speech", "Podcast \uFF02mowa\uFF02 (-19 LUFS)"},
        {"lufs_preset_gaming", "Łamigłówki i gry (-20 LUFS)"},
        {"lufs_preset_broadcast_long", "emisja EBU R128 ({lufs_value} LUFS)"},
        {"lufs_preset_custom", "Własna wartość"},
        {"true_peak_preset_default_long", "Domyślny ({tp_value} dBTP)"},
        {"true_peak_preset_broadcast_long", "Emisja ({tp_value} dBTP)"},
        {"true_peak_preset_cdmastering", "Mastering CD (standard, -1 dBTP)"},
        {"true_peak_preset_cdmastering_strict", "Mastering CD (ścisły, -0,3 dBTP)"},
        {"true_peak_preset_nolimit", "Bez limitu (0 dBTP)"},
        {"true_peak_preset_custom", "Własna wartość"},
    };
    return texts;
}

const QStringList ENGLISH_LUFS_ORDER = {
    "Default (-14 LUFS)", "Amazon Music (-16 LUFS)", "Apple Music (-16 LUFS)", "Broadcast EBU R128 (-23 LUFS)",
    "Gaming (-20 LUFS)",  "Podcast (-16 LUFS)",      "Podcast (Speech, -19 LUFS)", "Spotify (-14 LUFS)",
    "Tidal (-14 LUFS)",   "YouTube (-14 LUFS)",      "Custom"};
const QStringList ENGLISH_TRUE_PEAK_ORDER = {"Default (-1 dBTP)",
                                             "Broadcast (-2 dBTP)",
                                             "CD Mastering (Standard, -1 dBTP)",
                                             "CD Mastering (Strict, -0.3 dBTP)",
                                             "No Limit (0 dBTP)",
                                             "Custom"};

// "name=value" lines, so a failed comparison shows the entries.
QStringList entries(const loudness::PresetTable& table) {
    QStringList out;
    for (const auto& [name, value] : table) out << name + QLatin1Char('=') + value;
    return out;
}

bool same_double(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Texts of the boxes resolve_loudness_targets shows, plus the preset keys of the chosen catalogue.
i18n::Catalogue window_catalogue(const i18n::Catalogue& presets) {
    i18n::Catalogue texts = presets;
    texts.insert("normalization_custom_lufs_note_title", "LUFS note");
    texts.insert("normalization_custom_lufs_note_message", "LUFS defaulted");
    texts.insert("normalization_custom_tp_note_title", "TP note");
    texts.insert("normalization_custom_tp_note_message", "TP defaulted");
    texts.insert("normalization_invalid_lufs_error_title", "LUFS error");
    texts.insert("normalization_invalid_lufs_error_message", "LUFS invalid");
    texts.insert("normalization_invalid_tp_error_title", "TP error");
    texts.insert("normalization_invalid_tp_error_message", "TP invalid");
    return texts;
}

// Picks `name` as the user would, so the field update runs.
void choose(QComboBox* list, const QString& name) {
    const int index = list->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    list->setCurrentIndex(index);
    emit list->activated(index);
}

}  // namespace

class TestTargets : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testing::reset_core_state(); }

    void number_grammar_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("whole") << "-14" << true << -14.0;
        QTest::newRow("plus sign") << "+5" << true << 5.0;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("leading point") << "-.5" << true << -0.5;
        QTest::newRow("exponent") << "-1e1" << true << -10.0;
        QTest::newRow("exponent signs") << "+2.5E+1" << true << 25.0;
        QTest::newRow("negative exponent") << "-1e-5" << true << -1e-5;
        QTest::newRow("leading zeros") << "-007.50" << true << -7.5;
        QTest::newRow("blanks around") << " \t-14 \t" << true << -14.0;
        QTest::newRow("no-break spaces") << "\u00A0-14\u00A0" << true << -14.0;
        QTest::newRow("negative zero") << "-0" << true << -0.0;
        QTest::newRow("underflow keeps sign") << "-1e-400" << true << -0.0;
        QTest::newRow("underflow, long mantissa") << "0.000123e-330" << true << 0.0;
        QTest::newRow("overflow") << "-1e400" << true << -inf;
        QTest::newRow("huge exponent") << "1e99999999999999999999999" << true << inf;
        QTest::newRow("tiny exponent") << "-5e-99999999999999999999999" << true << -0.0;
        QTest::newRow("smallest subnormal") << "5e-324" << true << 5e-324;

        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks only") << "   " << false << 0.0;
        QTest::newRow("point only") << "." << false << 0.0;
        QTest::newRow("sign only") << "-" << false << 0.0;
        QTest::newRow("exponent only") << "e5" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("exponent sign without digits") << "1e-" << false << 0.0;
        QTest::newRow("fractional exponent") << "1e2.5" << false << 0.0;
        QTest::newRow("two signs") << "+-1" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("inner blank") << "- 14" << false << 0.0;
        QTest::newRow("text") << "abc" << false << 0.0;
        QTest::newRow("trailing text") << "-14dB" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("-infinity") << "-infinity" << false << 0.0;
        QTest::newRow("decimal comma") << "1,5" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("hex float") << "0x1p3" << false << 0.0;
        QTest::newRow("underscore") << "1_0" << false << 0.0;
        QTest::newRow("fullwidth digit") << "-\uFF11" << false << 0.0;
        QTest::newRow("arabic-indic digit") << "-\u0661" << false << 0.0;
    }
    void number_grammar() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        const auto parsed = loudness::parse_target_number(text);
        QCOMPARE(parsed.has_value(), accepted);
        if (accepted) QVERIFY2(same_double(*parsed, value), qPrintable(QString::number(*parsed, 'g', 17)));
    }

    void value_text_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << -14.0 << "-14.0";
        QTest::newRow("fraction") << -14.5 << "-14.5";
        QTest::newRow("shortest digits") << -0.3 << "-0.3";
        QTest::newRow("sum with rounding") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("1e-4 still fixed") << -1e-4 << "-0.0001";
        QTest::newRow("below 1e-4") << -1e-5 << "-1e-05";
        QTest::newRow("several digits in exponent form") << -1.25e-7 << "-1.25e-07";
        QTest::newRow("three exponent digits") << 1e-100 << "1e-100";
        QTest::newRow("smallest subnormal") << 5e-324 << "5e-324";
        QTest::newRow("largest fixed") << 9999999999999998.0 << "9999999999999998.0";
        QTest::newRow("1e15") << 1e15 << "1000000000000000.0";
        QTest::newRow("1e16") << 1e16 << "1e+16";
        QTest::newRow("long digits, large") << 123456789012345678.0 << "1.2345678901234568e+17";
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    }
    void value_text() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(loudness::number_value_text(value), text);
    }

    // Every finite double's value text is a number of the grammar that reads back as that double.
    void value_text_reads_back() {
        QRandomGenerator random(20251003);
        for (int i = 0; i < 20000; ++i) {
            const double value = std::bit_cast<double>(random.generate64());
            if (!std::isfinite(value)) continue;
            const QString text = loudness::number_value_text(value);
            const auto parsed = loudness::parse_target_number(text);
            QVERIFY2(parsed && same_double(*parsed, value), qPrintable(text));
        }
    }

    void compare_code_points_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "Abc" << "Abc" << 0;
        QTest::newRow("prefix first") << "Ab" << "Abc" << -1;
        QTest::newRow("upper before lower") << "Zebra" << "apple" << -1;
        QTest::newRow("ASCII before umlaut") << "zz" << "Äa" << -1;
        QTest::newRow("beyond the BMP after U+FF02") << "\U0001F399" << "\uFF02" << 1;
        QTest::newRow("two pairs") << "\U0001F399" << "\U0001F3AE" << -1;
        QTest::newRow("lone surrogate as itself") << QString(QChar(0xD800)) << "\uFF02" << -1;
    }
    void compare_code_points() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = loudness::compare_code_points(a, b);
        QCOMPARE((result > 0) - (result < 0), sign);
        const int reverse = loudness::compare_code_points(b, a);
        QCOMPARE((reverse > 0) - (reverse < 0), -sign);
    }

    void resolve_target_data() {
        QTest::addColumn<bool>("true_peak");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const int value = int(Kind::Value);
        const int refused = int(Kind::Refused);
        const int defaulted = int(Kind::Defaulted);
        QTest::newRow("LUFS lower end") << false << "-70" << value << "-70.0";
        QTest::newRow("LUFS upper end") << false << "-5" << value << "-5.0";
        QTest::newRow("LUFS trailing zero") << false << "-14.50" << value << "-14.5";
        QTest::newRow("LUFS exponent") << false << "-1e1" << value << "-10.0";
        QTest::newRow("LUFS blanks around") << false << " -14 " << value << "-14.0";
        QTest::newRow("LUFS empty") << false << "" << defaulted << "-14";
        QTest::newRow("LUFS below") << false << "-70.1" << refused << "";
        QTest::newRow("LUFS above") << false << "-4.9" << refused << "";
        QTest::newRow("LUFS text") << false << "abc" << refused << "";
        QTest::newRow("LUFS nan") << false << "nan" << refused << "";
        QTest::newRow("LUFS inf") << false << "-inf" << refused << "";
        QTest::newRow("LUFS overflow") << false << "-1e400" << refused << "";
        QTest::newRow("LUFS blanks only") << false << "   " << refused << "";
        QTest::newRow("LUFS decimal comma") << false << "-14,5" << refused << "";
        QTest::newRow("LUFS hex") << false << "0x10" << refused << "";
        QTest::newRow("LUFS underscore") << false << "-1_0" << refused << "";
        QTest::newRow("TP zero") << true << "0" << value << "0.0";
        QTest::newRow("TP negative zero") << true << "-0" << value << "-0.0";
        QTest::newRow("TP lower end") << true << "-9" << value << "-9.0";
        QTest::newRow("TP shortest digits") << true << "-0.30" << value << "-0.3";
        QTest::newRow("TP exponent form") << true << "-0.00001" << value << "-1e-05";
        QTest::newRow("TP underflow") << true << "-1e-400" << value << "-0.0";
        QTest::newRow("TP empty") << true << "" << defaulted << "-1";
        QTest::newRow("TP above") << true << "0.1" << refused << "";
        QTest::newRow("TP tiny positive") << true << "1e-300" << refused << "";
        QTest::newRow("TP below") << true << "-9.5" << refused << "";
        QTest::newRow("TP blanks only") << true << " " << refused << "";
    }
    void resolve_target() {
        QFETCH(bool, true_peak);
        QFETCH(QString, field);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const auto& table = true_peak ? loudness::true_peak_presets_en() : loudness::lufs_presets_en();
        const auto& limits = true_peak ? loudness::TRUE_PEAK_TARGET_LIMITS : loudness::LUFS_TARGET_LIMITS;
        const auto result = loudness::resolve_target("Custom", "Custom", field, table, limits);
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.target.text, text);
        // The number travels beside its text and is the number the text stands for.
        if (!text.isEmpty()) QCOMPARE(result.target.value, text.toDouble());
    }

    // A preset selection takes the table's value and ignores the field, whatever it holds.
    void resolve_target_preset() {
        const auto result = loudness::resolve_target("CD Mastering (Strict, -0.3 dBTP)", "Custom", "abc",
                                                     loudness::true_peak_presets_en(),
                                                     loudness::TRUE_PEAK_TARGET_LIMITS);
        QCOMPARE(int(result.kind), int(Kind::Value));
        QCOMPARE(result.target.text, QStringLiteral("-0.3"));
        QCOMPARE(result.target.value, -0.3);
        // Custom is whichever name equals the given custom name, not the table's "custom" marker.
        const auto other = loudness::resolve_target("Podcast (-16 LUFS)", "Podcast (-16 LUFS)", "-20",
                                                    loudness::lufs_presets_en(), loudness::LUFS_TARGET_LIMITS);
        QCOMPARE(other.target.text, QStringLiteral("-20.0"));
    }

    void english_tables_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("with_catalogue");
        QTest::newRow("en_US") << "en_US" << true;
        QTest::newRow("another code") << "fr_FR" << true;
        QTest::newRow("code in other case") << "de_de" << true;
        QTest::newRow("empty catalogue") << "en_US" << false;
    }
    void english_tables() {
        QFETCH(QString, code);
        QFETCH(bool, with_catalogue);
        i18n::set_catalogue(with_catalogue ? english_catalogue() : i18n::Catalogue{});
        loudness::rebuild_preset_tables(code);
        const auto& tables = loudness::presets();
        QCOMPARE(tables.lufs_names, ENGLISH_LUFS_ORDER);
        QCOMPARE(tables.true_peak_names, ENGLISH_TRUE_PEAK_ORDER);
        QCOMPARE(entries(tables.lufs), entries(loudness::lufs_presets_en()));
        QCOMPARE(entries(tables.true_peak), entries(loudness::true_peak_presets_en()));
    }

    void localised_order_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<i18n::Catalogue>("texts");
        QTest::addColumn<QStringList>("lufs");
        QTest::addColumn<QStringList>("true_peak");
        const QStringList german_lufs = {"Standard (-14 LUFS)",
                                         "Apple Music (-16 LUFS)",
                                         "Podcast (-16 LUFS)",
                                         "Podcast (Sprache, -19 LUFS)",
                                         "Rundfunk EBU R128 (-23 LUFS)",
                                         "Spotify (-14 LUFS)",
                                         "Tidal (-14 LUFS)",
                                         "YouTube (-14 LUFS)",
                                         "amazon Music (-16 LUFS)",
                                         "Übungsspiele (-20 LUFS)",
                                         "Benutzerdefiniert"};
        const QStringList german_true_peak = {"Standard (-1 dBTP)",
                                              "CD-Mastering (Standard, -1 dBTP)",
                                              "CD-Mastering (Streng, -0,3 dBTP)",
                                              "Rundfunk (-2 dBTP)",
                                              "ohne Grenze (0 dBTP)",
                                              "Benutzerdefiniert"};
        QTest::newRow("de_DE") << "de_DE" << german_catalogue() << german_lufs << german_true_peak;
        QTest::newRow("pl_PL with German texts") << "pl_PL" << german_catalogue() << german_lufs << german_true_peak;
        QTest::newRow("pl_PL") << "pl_PL" << polish_catalogue()
                               << QStringList{"Domyślny (-14 LUFS)",
                                              "Amazon Music (-16 LUFS)",
                                              "Apple Music (-16 LUFS)",
                                              "Podcast \uFF02mowa\uFF02 (-19 LUFS)",
                                              "Podcast \U0001F399 (-16 LUFS)",
                                              "Spotify (-14 LUFS)",
                                              "Tidal (-14 LUFS)",
                                              "YouTube (-14 LUFS)",
                                              "emisja EBU R128 (-23 LUFS)",
                                              "Łamigłówki i gry (-20 LUFS)",
                                              "Własna wartość"}
                               << QStringList{"Domyślny (-1 dBTP)",
                                              "Bez limitu (0 dBTP)",
                                              "Emisja (-2 dBTP)",
                                              "Mastering CD (standard, -1 dBTP)",
                                              "Mastering CD (ścisły, -0,3 dBTP)",
                                              "Własna wartość"};
        QTest::newRow("de_DE, keys missing") << "de_DE" << i18n::Catalogue{}
                                             << QStringList{"[lufs_preset_default_long]",
                                                            "[lufs_preset_amazonmusic]",
                                                            "[lufs_preset_applemusic]",
                                                            "[lufs_preset_broadcast_long]",
                                                            "[lufs_preset_gaming]",
                                                            "[lufs_preset_podcast]",
                                                            "[lufs_preset_podcast_speech]",
                                                            "[lufs_preset_spotify]",
                                                            "[lufs_preset_tidal]",
                                                            "[lufs_preset_youtube]",
                                                            "[lufs_preset_custom]"}
                                             << QStringList{"[true_peak_preset_default_long]",
                                                            "[true_peak_preset_broadcast_long]",
                                                            "[true_peak_preset_cdmastering]",
                                                            "[true_peak_preset_cdmastering_strict]",
                                                            "[true_peak_preset_nolimit]",
                                                            "[true_peak_preset_custom]"};
    }
    void localised_order() {
        QFETCH(QString, code);
        QFETCH(i18n::Catalogue, texts);
        QFETCH(QStringList, lufs);
        QFETCH(QStringList, true_peak);
        i18n::set_catalogue(texts);
        loudness::rebuild_preset_tables(code);
        QCOMPARE(loudness::presets().lufs_names, lufs);
        QCOMPARE(loudness::presets().true_peak_names, true_peak);
    }

    // The localised tables keep the insertion order with each key's value.
    void localised_values() {
        i18n::set_catalogue(german_catalogue());
        loudness::rebuild_preset_tables("de_DE");
        QCOMPARE(entries(loudness::presets().lufs),
                 (QStringList{"Standard (-14 LUFS)=-14", "YouTube (-14 LUFS)=-14", "Spotify (-14 LUFS)=-14",
                              "Apple Music (-16 LUFS)=-16", "Tidal (-14 LUFS)=-14", "amazon Music (-16 LUFS)=-16",
                              "Podcast (-16 LUFS)=-16", "Podcast (Sprache, -19 LUFS)=-19",
                              "Übungsspiele (-20 LUFS)=-20", "Rundfunk EBU R128 (-23 LUFS)=-23",
                              "Benutzerdefiniert=custom"}));
        QCOMPARE(entries(loudness::presets().true_peak),
                 (QStringList{"Standard (-1 dBTP)=-1", "Rundfunk (-2 dBTP)=-2", "CD-Mastering (Standard, -1 dBTP)=-1",
                              "CD-Mastering (Streng, -0,3 dBTP)=-0.3", "ohne Grenze (0 dBTP)=0",
                              "Benutzerdefiniert=custom"}));
    }

    // Keys with the same text become one entry at the first one's place, with the last one's value.
    void merged_duplicates() {
        i18n::Catalogue texts = german_catalogue();
        texts["lufs_preset_youtube"] = "Standard (-14 LUFS)";  // same as the formatted default
        texts["lufs_preset_applemusic"] = "Musik (-16 LUFS)";
        texts["lufs_preset_tidal"] = "Musik (-16 LUFS)";  // later, with -14
        texts["lufs_preset_podcast"] = "Podcast und Spiele";
        texts["lufs_preset_gaming"] = "Podcast und Spiele";  // later, with -20
        texts["true_peak_preset_cdmastering_strict"] = "ohne Grenze (0 dBTP)";
        i18n::set_catalogue(texts);
        loudness::rebuild_preset_tables("de_DE");
        const auto& tables = loudness::presets();
        QCOMPARE(entries(tables.lufs),
                 (QStringList{"Standard (-14 LUFS)=-14", "Spotify (-14 LUFS)=-14", "Musik (-16 LUFS)=-14",
                              "amazon Music (-16 LUFS)=-16", "Podcast und Spiele=-20",
                              "Podcast (Sprache, -19 LUFS)=-19", "Rundfunk EBU R128 (-23 LUFS)=-23",
                              "Benutzerdefiniert=custom"}));
        QCOMPARE(tables.lufs_names,
                 (QStringList{"Standard (-14 LUFS)", "Musik (-16 LUFS)", "Podcast (Sprache, -19 LUFS)",
                              "Podcast und Spiele", "Rundfunk EBU R128 (-23 LUFS)", "Spotify (-14 LUFS)",
                              "amazon Music (-16 LUFS)", "Benutzerdefiniert"}));
        QCOMPARE(entries(tables.true_peak),
                 (QStringList{"Standard (-1 dBTP)=-1", "Rundfunk (-2 dBTP)=-2", "CD-Mastering (Standard, -1 dBTP)=-1",
                              "ohne Grenze (0 dBTP)=0", "Benutzerdefiniert=custom"}));
    }

    // The shipped language files, where present: localised default first, custom last, the rest in
    // code-point order, and the drop-downs showing exactly those names.
    void shipped_catalogues_data() {
        QTest::addColumn<QString>("code");
        for (const QString& code : i18n::LANGUAGE_CODES_LIST) QTest::newRow(qPrintable(code)) << code;
    }
    void shipped_catalogues() {
        QFETCH(QString, code);
        if (!QFile::exists(testing::source_dir() + "/lang/" + code + ".json")) QSKIP("language file not there yet");
        testing::AppFixture fixture;
        testing::main_window().update_language_selection(code);
        const auto& tables = loudness::presets();
        if (code == i18n::LANGUAGE_CODE_EN_US) {
            QCOMPARE(tables.lufs_names, ENGLISH_LUFS_ORDER);
            QCOMPARE(tables.true_peak_names, ENGLISH_TRUE_PEAK_ORDER);
        }
        const auto check = [](const QStringList& names, const QString& first, const QString& last) {
            QCOMPARE(names.front(), first);
            QCOMPARE(names.back(), last);
            for (qsizetype i = 2; i + 1 < names.size(); ++i)
                QVERIFY2(loudness::compare_code_points(names[i - 1], names[i]) < 0, qPrintable(names[i]));
        };
        check(tables.lufs_names, i18n::get_text("lufs_preset_default_long", {{"lufs_value", "-14"}}),
              i18n::get_text("lufs_preset_custom"));
        check(tables.true_peak_names, i18n::get_text("true_peak_preset_default_long", {{"tp_value", "-1"}}),
              i18n::get_text("true_peak_preset_custom"));
        auto& c = testing::controls();
        QStringList shown;
        for (int i = 0; i < c.lufs_preset_combobox->count(); ++i) shown << c.lufs_preset_combobox->itemText(i);
        QCOMPARE(shown, tables.lufs_names);
    }

    void window_resolution_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("lufs_name");
        QTest::addColumn<QString>("lufs_text");
        QTest::addColumn<QString>("tp_name");
        QTest::addColumn<QString>("tp_text");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("targets");  // empty: Start ends
        QTest::newRow("presets, field texts ignored")
            << "en_US" << "Spotify (-14 LUFS)" << "abc" << "CD Mastering (Strict, -0.3 dBTP)" << "abc"
            << QStringList{} << QStringList{"-14", "-0.3"};
        QTest::newRow("both custom, both empty")
            << "en_US" << "Custom" << "" << "Custom" << ""
            << QStringList{"info: LUFS note / LUFS defaulted", "info: TP note / TP defaulted"}
            << QStringList{"-14", "-1"};
        QTest::newRow("both custom, typed") << "en_US" << "Custom" << "-18" << "Custom" << "-0.00001"
                                            << QStringList{} << QStringList{"-18.0", "-1e-05"};
        QTest::newRow("both invalid: only the LUFS box")
            << "en_US" << "Custom" << "abc" << "Custom" << "0.1" << QStringList{"error: LUFS error / LUFS invalid"}
            << QStringList{};
        QTest::newRow("LUFS note, then TP error")
            << "en_US" << "Custom" << "" << "Custom" << "   "
            << QStringList{"info: LUFS note / LUFS defaulted", "error: TP error / TP invalid"} << QStringList{};
        QTest::newRow("TP invalid after a LUFS preset")
            << "en_US" << "Gaming (-20 LUFS)" << "" << "Custom" << "-9.5"
            << QStringList{"error: TP error / TP invalid"} << QStringList{};
        QTest::newRow("German custom entry") << "de_DE" << "Benutzerdefiniert" << "" << "Benutzerdefiniert" << "-0"
                                             << QStringList{"info: LUFS note / LUFS defaulted"}
                                             << QStringList{"-14", "-0.0"};
    }
    void window_resolution() {
        QFETCH(QString, code);
        QFETCH(QString, lufs_name);
        QFETCH(QString, lufs_text);
        QFETCH(QString, tp_name);
        QFETCH(QString, tp_text);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, targets);

        testing::AppOptions options;
        options.copy_languages = false;
        testing::AppFixture fixture(options);
        i18n::set_catalogue(window_catalogue(code == "de_DE" ? german_catalogue() : english_catalogue()));
        loudness::rebuild_preset_tables(code);
        testing::main_window().apply_language("main");

        auto& c = testing::controls();
        choose(c.lufs_preset_combobox, lufs_name);
        choose(c.true_peak_preset_combobox, tp_name);
        c.lufs_input->setText(lufs_text);
        c.true_peak_input->setText(tp_text);
        fixture.desktop().clear();

        const auto result = testing::main_window().targets().resolve_loudness_targets(&testing::main_window());

        QStringList shown;
        for (const auto& call : fixture.desktop().calls) shown << call.kind + ": " + call.title + " / " + call.text;
        QCOMPARE(shown, boxes);
        QCOMPARE(result.has_value(), !targets.isEmpty());
        if (result) QCOMPARE((QStringList{result->lufs.text, result->true_peak.text}), targets);
        // A refused text stays in its field for the user to correct.
        QCOMPARE(c.lufs_input->text(), lufs_text);
        QCOMPARE(c.true_peak_input->text(), tp_text);
    }
};

QTEST_MAIN(TestTargets)
#include "test_targets.moc"
