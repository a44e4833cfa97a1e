#pragma once
// The loudness preset tables: display name to target value text, in insertion order, and the
// display order of their names. The English tables are built in; German and Polish come from the catalogue.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace loudwise::loudness {

inline const QString PRESET_VALUE_CUSTOM = QStringLiteral("custom");

using PresetTable = QList<QPair<QString, QString>>;

struct PresetTables {
    PresetTable lufs;       // LUFS_PRESETS
    PresetTable true_peak;  // TRUE_PEAK_PRESETS
    QStringList lufs_names;       // LUFS_PRESET_NAMES, display order
    QStringList true_peak_names;  // TRUE_PEAK_PRESET_NAMES, display order
};

const PresetTable& lufs_presets_en();       // LUFS_PRESETS_EN
const PresetTable& true_peak_presets_en();  // TRUE_PEAK_PRESETS_EN

// The active tables (GUI thread). At first the English tables with their names in table order.
PresetTables& presets();

// The value text of `name` in `table`, or an empty text when the name is not there.
QString preset_value(const PresetTable& table, const QString& name);

// Rebuilds the active tables for a language code from the current catalogue.
void rebuild_preset_tables(const QString& language_code);

}  // namespace loudwise::loudness
