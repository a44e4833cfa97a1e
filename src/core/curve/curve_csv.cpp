#include "core/curve/curve_csv.h"

#include <QSaveFile>

#include <cmath>
#include <limits>

namespace loudwise::curve {

namespace {

void append_level(QByteArray& out, float value, bool gated) {
    if (gated ? above_gate(value) : std::isfinite(value)) out += QByteArray::number(double(value), 'f', 2);
}

float at(const std::vector<float>& values, std::size_t i) {
    return i < values.size() ? values[i] : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

QByteArray curve_csv(const LoudnessCurve& curve) {
    QByteArray out;
    // About 30 characters a record.
    out.reserve(qsizetype(curve.size()) * 32 + 64);
    out += CURVE_CSV_HEADER;
    out += "\r\n";
    for (std::size_t i = 0; i < curve.size(); ++i) {
        out += QByteArray::number(time_of(i), 'f', 1);
        out += ',';
        append_level(out, at(curve.momentary_lufs, i), true);
        out += ',';
        append_level(out, at(curve.short_term_lufs, i), true);
        out += ',';
        append_level(out, at(curve.true_peak_dbtp, i), false);
        out += "\r\n";
    }
    return out;
}

bool write_curve_csv(const QString& path, const LoudnessCurve& curve, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = curve_csv(curve);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace loudwise::curve
