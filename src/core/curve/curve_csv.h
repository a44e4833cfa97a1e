#pragma once
// A loudness curve as comma-separated values, for spreadsheets and scripts: the header
// "time_s,momentary_lufs,short_term_lufs,true_peak_dbtp", then one record every 100 ms. Numbers have
// a point whatever the locale (time to 0.1 s, levels to 0.01); an empty field is a value below the
// gate (-70 LUFS), or for the true peak digital silence. UTF-8, CR LF after each record, as the
// batch window's export.

#include "core/curve/loudness_curve.h"

#include <QByteArray>
#include <QString>

namespace loudwise::curve {

inline const QByteArray CURVE_CSV_HEADER = QByteArrayLiteral("time_s,momentary_lufs,short_term_lufs,true_peak_dbtp");

QByteArray curve_csv(const LoudnessCurve& curve);

// Writes the file whole or not at all (an old file stays until the new one is complete). False with
// the reason in `error` when that failed.
bool write_curve_csv(const QString& path, const LoudnessCurve& curve, QString* error);

}  // namespace loudwise::curve
