#include "core/jobs/result_text.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/meter.h"

namespace loudwise::jobs {

using i18n::get_text;
using loudness::GainChoice;

namespace {

QString shown(double value) { return loudness::level_text(value, loudness::SHOWN_DECIMALS); }

// How the level was reached, as the before-and-after line names it.
QString method_text(const loudness::GainPlan& plan) {
    const QString gain = loudness::signed_decibels(plan.gain_db);
    switch (plan.choice) {
    case GainChoice::Dynamic: return get_text(QStringLiteral("normalization_method_dynamic"));
    case GainChoice::LimitedGain:
        return get_text(QStringLiteral("normalization_method_limiter"), {{QStringLiteral("gain"), gain}});
    case GainChoice::Linear:
    case GainChoice::CeilingLimited:
    case GainChoice::Fixed: break;
    }
    return get_text(QStringLiteral("normalization_method_gain"), {{QStringLiteral("gain"), gain}});
}

}  // namespace

QString before_after_text(const JobReport& report) {
    if (!report.loudness || !report.output_loudness || !report.gain) return {};
    const loudness::LoudnessValues& in = *report.loudness;
    const loudness::LoudnessValues& out = *report.output_loudness;
    return get_text(QStringLiteral("normalization_before_after_message"),
                    {{QStringLiteral("in_lufs"), shown(in.integrated_lufs)},
                     {QStringLiteral("out_lufs"), shown(out.integrated_lufs)},
                     {QStringLiteral("in_tp"), shown(in.true_peak_dbtp)},
                     {QStringLiteral("out_tp"), shown(out.true_peak_dbtp)},
                     {QStringLiteral("in_lra"), shown(in.range_lu)},
                     {QStringLiteral("out_lra"), shown(out.range_lu)},
                     {QStringLiteral("method"), method_text(*report.gain)}});
}

QString range_narrowed_text(const JobReport& report, const QString& two_pass_choice) {
    if (!report.loudness || !report.output_loudness || !report.gain || report.gain->choice != GainChoice::Dynamic)
        return {};
    const double narrowed = report.loudness->range_lu - report.output_loudness->range_lu;
    if (!(narrowed > NARROWED_RANGE_LU)) return {};
    return get_text(QStringLiteral("normalization_range_narrowed_message"),
                    {{QStringLiteral("narrowed"), shown(narrowed)}, {QStringLiteral("two_pass"), two_pass_choice}});
}

}  // namespace loudwise::jobs
