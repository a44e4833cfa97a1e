#include "core/loudness/presets.h"

#include "core/i18n/catalogue.h"

#include <algorithm>
#include <tuple>

namespace loudwise::loudness {

namespace {

QStringList names_of(const PresetTable& table) {
    QStringList names;
    for (const auto& entry : table) names << entry.first;
    return names;
}

PresetTables english_tables() {
    return {lufs_presets_en(), true_peak_presets_en(), names_of(lufs_presets_en()), names_of(true_peak_presets_en())};
}

// A name given again keeps the first one's place and takes the new value.
void insert_or_assign(PresetTable& table, const QString& name, const QString& value) {
    for (auto& entry : table) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    table.append({name, value});
}

PresetTable localised_table(const QList<std::pair<QString, QString>>& names_and_values) {
    PresetTable table;
    for (const auto& [name, value] : names_and_values) insert_or_assign(table, name, value);
    return table;
}

QString formatted(const TextLookup& text, const QString& key, const QString& placeholder, const QString& value) {
    return i18n::format_text(text(key), {{placeholder, value}});
}

char32_t next_code_point(QStringView s, qsizetype& i) {
    const char16_t unit = s[i++].unicode();
    if (QChar::isHighSurrogate(unit) && i < s.size() && QChar::isLowSurrogate(s[i].unicode()))
        return QChar::surrogateToUcs4(unit, s[i++].unicode());
    return unit;  // a BMP character, or a lone surrogate as the code point it is
}

}  // namespace

const PresetTable& lufs_presets_en() {
    static const PresetTable table = {
        {LUFS_PRESET_DEFAULT_EN, QStringLiteral("-14")},
        {QStringLiteral("Apple Music (-16 LUFS)"), QStringLiteral("-16")},
        {QStringLiteral("Amazon Music (-16 LUFS)"), QStringLiteral("-16")},
        {QStringLiteral("Broadcast EBU R128 (-23 LUFS)"), QStringLiteral("-23")},
        {PRESET_CUSTOM_EN, PRESET_VALUE_CUSTOM},
        {QStringLiteral("Gaming (-20 LUFS)"), QStringLiteral("-20")},
        {QStringLiteral("Podcast (-16 LUFS)"), QStringLiteral("-16")},
        {QStringLiteral("Podcast (Speech, -19 LUFS)"), QStringLiteral("-19")},
        {QStringLiteral("Spotify (-14 LUFS)"), QStringLiteral("-14")},
        {QStringLiteral("Tidal (-14 LUFS)"), QStringLiteral("-14")},
        {QStringLiteral("YouTube (-14 LUFS)"), QStringLiteral("-14")},
    };
    return table;
}

const PresetTable& true_peak_presets_en() {
    static const PresetTable table = {
        {TRUE_PEAK_PRESET_DEFAULT_EN, QStringLiteral("-1")},
        {QStringLiteral("Broadcast (-2 dBTP)"), QStringLiteral("-2")},
        {QStringLiteral("CD Mastering (Standard, -1 dBTP)"), QStringLiteral("-1")},
        {QStringLiteral("CD Mastering (Strict, -0.3 dBTP)"), QStringLiteral("-0.3")},
        {QStringLiteral("No Limit (0 dBTP)"), QStringLiteral("0")},
        {PRESET_CUSTOM_EN, PRESET_VALUE_CUSTOM},
    };
    return table;
}

PresetTables& presets() {
    static PresetTables tables = english_tables();
    return tables;
}

QString preset_value(const PresetTable& table, const QString& name) {
    for (const auto& entry : table)
        if (entry.first == name) return entry.second;
    return {};
}

int compare_code_points(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = next_code_point(a, i);
        const char32_t y = next_code_point(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

QStringList preset_display_order(const PresetTable& table, const QString& default_name,
                                 const QString& english_default_name, const QString& custom_name) {
    QStringList names = names_of(table);
    // Compared part by part, false before true; the name itself last.
    const auto rank = [&](const QString& name) {
        return std::make_tuple(name != default_name, name != english_default_name, name == custom_name,
                               name == PRESET_CUSTOM_EN);
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const auto ra = rank(a);
        const auto rb = rank(b);
        if (ra != rb) return ra < rb;
        return compare_code_points(a, b) < 0;
    });
    return names;
}

PresetTables build_preset_tables(const QString& language_code, const TextLookup& text) {
    const QString lufs_default = formatted(text, QStringLiteral("lufs_preset_default_long"),
                                           QStringLiteral("lufs_value"), QStringLiteral("-14"));
    const QString true_peak_default = formatted(text, QStringLiteral("true_peak_preset_default_long"),
                                                QStringLiteral("tp_value"), QStringLiteral("-1"));
    const QString lufs_custom = text(QStringLiteral("lufs_preset_custom"));
    const QString true_peak_custom = text(QStringLiteral("true_peak_preset_custom"));

    PresetTables tables;
    if (language_code == i18n::LANGUAGE_CODE_DE_DE || language_code == i18n::LANGUAGE_CODE_PL_PL) {
        const auto t = [&](const char* key) { return text(QLatin1String(key)); };
        tables.lufs = localised_table({
            {lufs_default, QStringLiteral("-14")},
            {t("lufs_preset_youtube"), QStringLiteral("-14")},
            {t("lufs_preset_spotify"), QStringLiteral("-14")},
            {t("lufs_preset_applemusic"), QStringLiteral("-16")},
            {t("lufs_preset_tidal"), QStringLiteral("-14")},
            {t("lufs_preset_amazonmusic"), QStringLiteral("-16")},
            {t("lufs_preset_podcast"), QStringLiteral("-16")},
            {t("lufs_preset_podcast_speech"), QStringLiteral("-19")},
            {t("lufs_preset_gaming"), QStringLiteral("-20")},
            {formatted(text, QStringLiteral("lufs_preset_broadcast_long"), QStringLiteral("lufs_value"),
                       QStringLiteral("-23")),
             QStringLiteral("-23")},
            {lufs_custom, PRESET_VALUE_CUSTOM},
        });
        tables.true_peak = localised_table({
            {true_peak_default, QStringLiteral("-1")},
            {formatted(text, QStringLiteral("true_peak_preset_broadcast_long"), QStringLiteral("tp_value"),
                       QStringLiteral("-2")),
             QStringLiteral("-2")},
            {t("true_peak_preset_cdmastering"), QStringLiteral("-1")},
            {t("true_peak_preset_cdmastering_strict"), QStringLiteral("-0.3")},
            {t("true_peak_preset_nolimit"), QStringLiteral("0")},
            {true_peak_custom, PRESET_VALUE_CUSTOM},
        });
    } else {
        tables.lufs = lufs_presets_en();
        tables.true_peak = true_peak_presets_en();
    }
    tables.lufs_names = preset_display_order(tables.lufs, lufs_default, LUFS_PRESET_DEFAULT_EN, lufs_custom);
    tables.true_peak_names =
        preset_display_order(tables.true_peak, true_peak_default, TRUE_PEAK_PRESET_DEFAULT_EN, true_peak_custom);
    return tables;
}

PresetChoice preset_choice(const PresetTable& table, const QStringList& names, const QString& name) {
    const QString value = preset_value(table, name);
    if (value.isEmpty()) return {};
    int rank = 0;
    for (const QString& other : names) {
        if (other == name) break;
        if (preset_value(table, other) == value) ++rank;
    }
    return {value, rank};
}

QString preset_name_for(const PresetTable& table, const QStringList& names, const PresetChoice& choice) {
    if (choice.value.isEmpty()) return {};
    QString first;
    int rank = 0;
    for (const QString& name : names) {
        if (preset_value(table, name) != choice.value) continue;
        if (rank == choice.rank) return name;
        if (first.isEmpty()) first = name;
        ++rank;
    }
    return first;
}

void rebuild_preset_tables(const QString& language_code) {
    presets() = build_preset_tables(language_code, [](const QString& key) { return i18n::get_text(key); });
}

}  // namespace loudwise::loudness
