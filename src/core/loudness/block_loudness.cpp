#include "core/loudness/block_loudness.h"

#include <cmath>

namespace loudwise::loudness {

namespace {

// Block loudness and its power, as BS.1770 relates them.
double power_of(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }
double lufs_of(double power) { return -0.691 + 10.0 * std::log10(power); }

}  // namespace

std::optional<double> momentary_from_line(QStringView line) {
    const qsizetype target = line.indexOf(u"TARGET:");
    if (target < 0) return std::nullopt;
    const qsizetype m = line.indexOf(u" M:", target);
    if (m < 0) return std::nullopt;
    QStringView rest = line.mid(m + 3).trimmed();
    qsizetype end = 0;
    while (end < rest.size() && !rest[end].isSpace() && rest[end] != QLatin1Char('S')) ++end;
    bool ok = false;
    const double value = rest.left(end).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> gated_loudness(const std::vector<const std::vector<float>*>& programmes) {
    double sum = 0;
    qint64 count = 0;
    for (const auto* blocks : programmes)
        for (const float l : *blocks)
            if (l >= METER_GATE_LUFS) {
                sum += power_of(l);
                ++count;
            }
    if (count == 0) return std::nullopt;
    const double relative_gate = lufs_of(sum / double(count)) - RELATIVE_GATE_LU;
    sum = 0;
    count = 0;
    for (const auto* blocks : programmes)
        for (const float l : *blocks)
            if (l >= METER_GATE_LUFS && l > relative_gate) {
                sum += power_of(l);
                ++count;
            }
    if (count == 0) return std::nullopt;
    return lufs_of(sum / double(count));
}

}  // namespace loudwise::loudness
