#include "loudness/presets.h"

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

}  // namespace

const PresetTable& lufs_presets_en() {
    static const PresetTable table = {
        {QStringLiteral("Default (-14 LUFS)"), QStringLiteral("-14")},
        {QStringLiteral("Apple Music (-16 LUFS)"), QStringLiteral("-16")},
        {QStringLiteral("Amazon Music (-16 LUFS)"), QStringLiteral("-16")},
        {QStringLiteral("Broadcast EBU R128 (-23 LUFS)"), QStringLiteral("-23")},
        {QStringLiteral("Custom"), PRESET_VALUE_CUSTOM},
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
        {QStringLiteral("Default (-1 dBTP)"), QStringLiteral("-1")},
        {QStringLiteral("Broadcast (-2 dBTP)"), QStringLiteral("-2")},
        {QStringLiteral("CD Mastering (Standard, -1 dBTP)"), QStringLiteral("-1")},
        {QStringLiteral("CD Mastering (Strict, -0.3 dBTP)"), QStringLiteral("-0.3")},
        {QStringLiteral("No Limit (0 dBTP)"), QStringLiteral("0")},
        {QStringLiteral("Custom"), PRESET_VALUE_CUSTOM},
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

// Placeholder: the localised tables and the display order come with the targets work.
void rebuild_preset_tables(const QString&) { presets() = english_tables(); }

}  // namespace loudwise::loudness
