#include "core/tags/tag_values.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace loudwise::tags {

const QStringList& loudness_keys() {
    static const QStringList keys = {REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK,         REPLAYGAIN_ALBUM_GAIN,
                                     REPLAYGAIN_ALBUM_PEAK, REPLAYGAIN_REFERENCE_LOUDNESS, R128_TRACK_GAIN,
                                     R128_ALBUM_GAIN};
    return keys;
}

bool is_loudness_key(const QString& key) { return loudness_keys().contains(key, Qt::CaseInsensitive); }

namespace {

// Rounded to `decimals` first, so that a value that rounds to zero has no sign.
QString fixed(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0) rounded = 0;  // -0 becomes 0
    return QString::number(rounded, 'f', decimals);
}

}  // namespace

QString replaygain_gain_text(double lufs) { return fixed(REPLAYGAIN_REFERENCE_LUFS - lufs, 2) + QStringLiteral(" dB"); }

QString replaygain_peak_text(double dbtp) {
    const double amplitude = std::isfinite(dbtp) ? std::pow(10.0, dbtp / 20.0) : 0.0;
    return fixed(amplitude, 6);
}

QString replaygain_reference_text() { return fixed(REPLAYGAIN_REFERENCE_LUFS, 2) + QStringLiteral(" LUFS"); }

QString r128_gain_text(double lufs) {
    const double q = std::round((R128_REFERENCE_LUFS - lufs) * 256.0);
    return QString::number(qint64(std::clamp(q, -32768.0, 32767.0)));
}

// Read by hand, not with a regular expression: taggings run on the job runner's threads, and a
// MinGW build of Qt crashed at the end of such a thread in the regular expressions' per-thread
// JIT stack.
std::optional<double> reference_lufs_from_text(const QString& text) {
    QStringView rest = QStringView(text).trimmed();
    if (!rest.endsWith(QLatin1String("LUFS"), Qt::CaseInsensitive)) return std::nullopt;
    rest = rest.chopped(4).trimmed();
    // [+-]digits[.digits]
    qsizetype i = 0;
    if (i < rest.size() && (rest[i] == QLatin1Char('-') || rest[i] == QLatin1Char('+'))) ++i;
    const qsizetype digits = i;
    while (i < rest.size() && rest[i].isDigit() && rest[i].unicode() < 128) ++i;
    if (i == digits) return std::nullopt;
    if (i < rest.size() && rest[i] == QLatin1Char('.')) {
        const qsizetype fraction = ++i;
        while (i < rest.size() && rest[i].isDigit() && rest[i].unicode() < 128) ++i;
        if (i == fraction) return std::nullopt;
    }
    if (i != rest.size()) return std::nullopt;
    return rest.toString().toDouble();
}

bool is_own_reference(const QString& text) {
    const auto lufs = reference_lufs_from_text(text);
    return lufs && std::abs(*lufs - REPLAYGAIN_REFERENCE_LUFS) < 0.005;
}

bool is_r128_gain(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= -32768 && value <= 32767;
}

}  // namespace loudwise::tags
