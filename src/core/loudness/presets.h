#pragma once
// The loudness preset tables: display name to target value text, in insertion order, and the
// display order of their names. The English tables are built in; German and Polish come from the catalogue.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace loudwise::loudness {

inline const QString PRESET_VALUE_CUSTOM = QStringLiteral("custom");
// The English names that the display order singles out.
inline const QString LUFS_PRESET_DEFAULT_EN = QStringLiteral("Default (-14 LUFS)");
inline const QString TRUE_PEAK_PRESET_DEFAULT_EN = QStringLiteral("Default (-1 dBTP)");
inline const QString PRESET_CUSTOM_EN = QStringLiteral("Custom");

using PresetTable = QList<QPair<QString, QString>>;

struct PresetTables {
    PresetTable lufs;             // the active LUFS presets
    PresetTable true_peak;        // the active true-peak presets
    QStringList lufs_names;       // their names in display order (the LUFS list's entries)
    QStringList true_peak_names;  // the same for the true-peak list
};

// The built-in English tables.
const PresetTable& lufs_presets_en();
const PresetTable& true_peak_presets_en();

// The active tables (GUI thread). At first the English tables with their names in table order.
PresetTables& presets();

// The value text of `name` in `table`, or an empty text when the name is not there.
QString preset_value(const PresetTable& table, const QString& name);

// Orders two texts code point by code point (a surrogate pair counts as the one code point it encodes,
// so U+1F600 sorts after U+FFFD); no locale collation. Negative, zero or positive.
int compare_code_points(QStringView a, QStringView b);

// The names of `table` in display order: `default_name`, then `english_default_name`, then the other
// names in ascending code-point order, then `custom_name`, then PRESET_CUSTOM_EN.
QStringList preset_display_order(const PresetTable& table, const QString& default_name,
                                 const QString& english_default_name, const QString& custom_name);

// A catalogue lookup: the raw text of a key (placeholders not yet replaced).
using TextLookup = std::function<QString(const QString& key)>;

// The tables for a language code with the catalogue reached through `text`: localised ones for de_DE
// and pl_PL (entries with equal names merged at the first one's place, with the last one's value),
// the English tables for every other code; the name lists in display order.
PresetTables build_preset_tables(const QString& language_code, const TextLookup& text);

// Replaces the active tables with build_preset_tables(language_code) over the current catalogue.
void rebuild_preset_tables(const QString& language_code);

// A selected preset in terms that survive a change of language: its value, and which of the
// presets of that value it is in display order (the names change, their order hardly does).
struct PresetChoice {
    QString value;
    int rank = 0;
    bool operator==(const PresetChoice&) const = default;
};
// The choice that `name` is in `names` (display order) over `table`; empty value when not there.
PresetChoice preset_choice(const PresetTable& table, const QStringList& names, const QString& name);
// The name in `names` that stands for `choice`: the rank-th of its value, else the first of its
// value, else an empty text.
QString preset_name_for(const PresetTable& table, const QStringList& names, const PresetChoice& choice);

}  // namespace loudwise::loudness
