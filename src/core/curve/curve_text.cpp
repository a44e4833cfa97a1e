#include "core/curve/curve_text.h"

#include "core/i18n/catalogue.h"

#include <cmath>
#include <limits>

namespace loudwise::curve {

using i18n::get_text;

namespace {

float value_at(const std::vector<float>& values, std::size_t index) {
    return index < values.size() ? values[index] : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

QString level_number(double value) { return QString::number(value, 'f', 1); }

QString loudness_text(float lufs) {
    if (!above_gate(lufs)) return get_text(QStringLiteral("loudness_graph_below_gate"));
    return level_number(lufs) + QStringLiteral(" LUFS");
}

QString true_peak_text(float dbtp) {
    if (std::isnan(dbtp)) return get_text(QStringLiteral("loudness_graph_below_gate"));
    if (std::isinf(dbtp)) return dbtp < 0 ? QStringLiteral("-inf dBTP") : QStringLiteral("+inf dBTP");
    return level_number(dbtp) + QStringLiteral(" dBTP");
}

QString values_text(const LoudnessCurve& curve, std::size_t index) {
    return get_text(QStringLiteral("loudness_graph_hover_values"),
                    {{QStringLiteral("short_term"), loudness_text(value_at(curve.short_term_lufs, index))},
                     {QStringLiteral("momentary"), loudness_text(value_at(curve.momentary_lufs, index))},
                     {QStringLiteral("true_peak"), true_peak_text(value_at(curve.true_peak_dbtp, index))}});
}

QString summary_text(const CurveSummary& summary, double ceiling_dbtp, text::ClockForm form) {
    if (!summary.loudest || !summary.quietest) return get_text(QStringLiteral("loudness_graph_summary_silent"));
    auto clock = [form](double seconds) { return text::clock_text(seconds, form, 1); };
    return get_text(QStringLiteral("loudness_graph_summary"),
                    {{QStringLiteral("loudest_lufs"), level_number(summary.loudest->lufs)},
                     {QStringLiteral("loudest_from"), clock(summary.loudest->from_seconds)},
                     {QStringLiteral("loudest_to"), clock(summary.loudest->to_seconds)},
                     {QStringLiteral("quietest_lufs"), level_number(summary.quietest->lufs)},
                     {QStringLiteral("quietest_from"), clock(summary.quietest->from_seconds)},
                     {QStringLiteral("quietest_to"), clock(summary.quietest->to_seconds)},
                     {QStringLiteral("ceiling"), level_number(ceiling_dbtp)},
                     {QStringLiteral("overs"), QString::number(summary.over_count)}});
}

}  // namespace loudwise::curve
