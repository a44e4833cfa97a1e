#pragma once
// Turning a preset selection or a typed custom value into a target: the number grammar of the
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

// A target as the number the engine computes with, together with the text it came from, which the
// start message, the log and the loudness filter show as it stands: a preset's value text ("-14",
// "-0.3") or a typed number's value text ("-14.0"). The text is never read back into the number.
struct TargetValue {
    double value = 0.0;
    QString text;  // empty: no target (an analysis needs none)

    // A value text as the preset tables write it: the number it reads as; nothing when it reads as none.
    static std::optional<TargetValue> from_text(const QString& text);
    // A typed number: its value text is number_value_text(value).
    static TargetValue from_number(double value);
    bool operator==(const TargetValue&) const = default;
};

// What a custom value of one target may be.
struct TargetLimits {
    TargetValue default_target;  // the target of an empty field, kept in its short text
    double minimum;              // both ends included
    double maximum;
};

inline const TargetLimits LUFS_TARGET_LIMITS{{-14.0, QStringLiteral("-14")}, -70.0, -5.0};
inline const TargetLimits TRUE_PEAK_TARGET_LIMITS{{-1.0, QStringLiteral("-1")}, -9.0, 0.0};

// A typed value of one target, as a custom-value field and the command line's --lufs and --tp take
// it: a number of the grammar above (blanks around it ignored) within `limits`; nothing otherwise
// (an empty text, or blanks only, is no number).
std::optional<TargetValue> typed_target(QStringView text, const TargetLimits& limits);

struct TargetResolution {
    enum class Kind {
        Value,      // target is the preset's value or the typed number
        Defaulted,  // custom with an empty field: target is the default; the user gets a note
        Refused,    // custom with a text that is no number or out of range: no target
    };
    Kind kind;
    TargetValue target;
};

// Resolves one target. The selection is custom exactly when it equals `custom_name`; otherwise the
// target is the selection's value in `table` (taken as it stands).
TargetResolution resolve_target(const QString& selected_name, const QString& custom_name, const QString& field_text,
                                const PresetTable& table, const TargetLimits& limits);

}  // namespace loudwise::loudness
