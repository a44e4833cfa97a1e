#include "core/loudness/meter.h"

#include <QStringView>

#include <cmath>
#include <limits>

namespace loudwise::loudness {

namespace {

// The summary is about fifteen short lines; anything longer is not one.
constexpr qsizetype SUMMARY_MAX_CHARS = 4096;

bool parse_level(QStringView text, double* value) {
    if (text == u"-inf") {
        *value = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// "    I:         -23.0 LUFS" gives "-23.0" for the label "I" and the unit "LUFS".
std::optional<QStringView> labelled_value(QStringView line, QStringView label, QStringView unit) {
    line = line.trimmed();
    if (!line.startsWith(label) || line.size() <= label.size() || line[label.size()] != u':') return std::nullopt;
    line = line.sliced(label.size() + 1).trimmed();
    if (!line.endsWith(unit)) return std::nullopt;
    line = line.chopped(unit.size()).trimmed();
    if (line.isEmpty()) return std::nullopt;
    return line;
}

}  // namespace

std::optional<LoudnessValues> extract_meter_summary(const QString& output) {
    const qsizetype at = output.lastIndexOf(QLatin1String("Summary:"));
    if (at < 0) return std::nullopt;
    const QStringView summary = QStringView(output).sliced(at).left(SUMMARY_MAX_CHARS);

    LoudnessValues values;
    bool have_i = false, have_lra = false, have_peak = false, have_threshold = false;
    // The first "Threshold:" belongs to the integrated loudness, the second to the range.
    qsizetype start = 0;
    while (start < summary.size()) {
        qsizetype end = summary.indexOf(u'\n', start);
        if (end < 0) end = summary.size();
        const QStringView line = summary.sliced(start, end - start);
        start = end + 1;
        double v = 0;
        if (const auto t = labelled_value(line, u"I", u"LUFS"); t && !have_i) {
            if (!parse_level(*t, &v)) return std::nullopt;
            values.integrated_lufs = v;
            values.texts.input_i = t->toString();
            have_i = true;
        } else if (const auto t = labelled_value(line, u"Threshold", u"LUFS"); t && have_i && !have_threshold) {
            if (parse_level(*t, &v)) values.threshold_lufs = v;
            have_threshold = true;
        } else if (const auto t = labelled_value(line, u"LRA", u"LU"); t && !have_lra) {
            if (!parse_level(*t, &v)) return std::nullopt;
            values.range_lu = v;
            values.texts.lra = t->toString();
            have_lra = true;
        } else if (const auto t = labelled_value(line, u"Peak", u"dBFS"); t && !have_peak) {
            if (!parse_level(*t, &v)) return std::nullopt;
            values.true_peak_dbtp = v;
            values.texts.input_tp = t->toString();
            have_peak = true;
        }
    }
    if (!have_i || !have_lra || !have_peak) return std::nullopt;
    return values;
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

QString signed_decibels(double value) {
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("+inf");
    const double rounded = std::round(value * 10.0) / 10.0;
    const QString text = QString::number(std::abs(rounded), 'f', 1);
    return (rounded < 0 ? QStringLiteral("-") : QStringLiteral("+")) + text;
}

}  // namespace loudwise::loudness
