#include "core/loudness/meter.h"

#include "core/meter/meter.h"

#include <QStringView>

#include <cmath>
#include <limits>

namespace loudwise::loudness {

LoudnessValues loudness_values(const meter::MeterReading& reading, int sample_rate, const QString& channel_layout) {
    LoudnessValues v;
    if (reading.integrated) {
        v.integrated_lufs = reading.integrated->lufs;
        v.threshold_lufs = reading.integrated->relative_gate_lufs;
    }
    v.true_peak_dbtp = reading.true_peak_dbtp;
    v.range_lu = reading.range_lu;
    v.duration_seconds = reading.duration_seconds;
    v.sample_rate = sample_rate;
    v.channel_layout = channel_layout;
    v.curves = reading.curves;
    v.texts = AnalysisResult{level_text(v.integrated_lufs, SHOWN_DECIMALS), level_text(v.true_peak_dbtp, SHOWN_DECIMALS),
                             level_text(v.range_lu, SHOWN_DECIMALS)};
    return v;
}

double rounded(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(value * scale) / scale;
    return r == 0 ? 0.0 : r;  // no "-0"
}

QString level_text(double value, int decimals) {
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    return QString::number(rounded(value, decimals), 'f', decimals);
}

QString attached_picture_stream(const QString& output) {
    static const QLatin1String marker("(attached pic)");
    static const QLatin1String stream("Stream #0:");
    const QStringView text(output);
    // One pass over the lines of the input listing, which ends where the stream mapping begins.
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (line.startsWith(QLatin1String("Stream mapping:"))) break;
        const qsizetype s = line.indexOf(stream);
        if (s < 0 || !line.contains(marker) || !line.contains(QLatin1String(": Video: "))) continue;
        qsizetype i = s + stream.size();
        const qsizetype digits = i;
        while (i < line.size() && line[i].isDigit()) ++i;
        if (i == digits) continue;
        return QStringLiteral("0:") + line.sliced(digits, i - digits).toString();
    }
    return {};
}

QString gain_choice_word(GainChoice choice) {
    switch (choice) {
    case GainChoice::Dynamic: return QStringLiteral("dynamic");
    case GainChoice::Linear: return QStringLiteral("linear");
    case GainChoice::CeilingLimited: return QStringLiteral("ceiling-limited");
    case GainChoice::LimitedGain: return QStringLiteral("limiter");
    case GainChoice::Fixed: return QStringLiteral("fixed");
    }
    return QStringLiteral("dynamic");
}

GainPlan plan_gain(const LoudnessValues& input, double seconds, double target_lufs, double ceiling_dbtp,
                   bool two_pass) {
    GainPlan plan;
    plan.wanted_gain_db = target_lufs - input.integrated_lufs;
    plan.predicted_peak_dbtp = input.true_peak_dbtp + plan.wanted_gain_db;
    const bool is_short = seconds < SHORT_INPUT_SECONDS;
    if (!is_short && !two_pass) return plan;  // Dynamic
    if (plan.predicted_peak_dbtp <= ceiling_dbtp) {
        plan.choice = GainChoice::Linear;
        plan.gain_db = plan.wanted_gain_db;
    } else if (is_short) {
        plan.choice = GainChoice::CeilingLimited;
        plan.gain_db = ceiling_dbtp - input.true_peak_dbtp;
    } else {
        plan.choice = GainChoice::LimitedGain;
        plan.gain_db = plan.wanted_gain_db;
    }
    return plan;
}

QString signed_decibels(double value, int decimals) {
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("+inf");
    const double r = rounded(value, decimals);
    const QString text = QString::number(std::abs(r), 'f', decimals);
    return (r < 0 ? QStringLiteral("-") : QStringLiteral("+")) + text;
}

}  // namespace loudwise::loudness
