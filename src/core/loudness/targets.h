#pragma once
// Turning a preset selection or a typed custom value into a target text: the number grammar of the
// custom-value fields, the value text of a typed number, and the resolution of one target.

#include "core/loudness/presets.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace loudwise::loudness {

// Reads a typed number. White space around it (QChar::isSpace) is ignored; the rest must be, in ASCII:
//   [+|-] (digits [. [digits]] | . digits) [(e|E) [+|-] digits]
// so "5.", ".5" and "+5" are numbers, while "." "e5", "nan", "inf", "0x10", "1_0", "1,5" and a text of
// blanks only are not. Yields the nearest double: a number too small to represent reads as zero of its
// sign, one too large as infinity of its sign (which every target range refuses).
std::optional<double> parse_target_number(QStringView text);

// The value text of a number: the shortest decimal digits that read back as the same double, in
// fixed-point form with at least one digit after the point ("-14.0", "-0.3"). A magnitude below 1e-4
// or from 1e16 up is written in exponent form: the digits with a point only after the first of
// several, "e", the exponent's sign and at least two exponent digits ("-1e-05", "1.5e+16").
// Zero gives "0.0" or "-0.0"; infinities and NaN give "inf", "-inf" and "nan".
QString number_value_text(double value);

// What a custom value of one target may be.
struct TargetLimits {
    QString default_text;  // the target of an empty field, kept in this short form
    double minimum;        // both ends included
    double maximum;
};

inline const TargetLimits LUFS_TARGET_LIMITS{QStringLiteral("-14"), -70.0, -5.0};
inline const TargetLimits TRUE_PEAK_TARGET_LIMITS{QStringLiteral("-1"), -9.0, 0.0};

struct TargetResolution {
    enum class Kind {
        Value,      // text is the target: the preset's value or the typed number's value text
        Defaulted,  // custom with an empty field: text is the default; the user gets a note
        Refused,    // custom with a text that is no number or out of range: text is empty
    };
    Kind kind;
    QString text;
};

// Resolves one target. The selection is custom exactly when it equals `custom_name`; otherwise the
// target is the selection's value in `table` (taken as it stands).
TargetResolution resolve_target(const QString& selected_name, const QString& custom_name, const QString& field_text,
                                const PresetTable& table, const TargetLimits& limits);

}  // namespace loudwise::loudness
