#include "core/batch/result_json.h"

#include "core/i18n/catalogue.h"
#include "core/jobs/failure_text.h"

#include <QJsonValue>

#include <cmath>

namespace loudwise::batch {

using i18n::get_text;
using jobs::JobStatus;

namespace {

// A measured value to the hundredth (12.4, not 12.399999999999999); -inf (digital silence) is no number.
QJsonValue level_or_null(double value) {
    return std::isfinite(value) ? QJsonValue(loudness::rounded(value, loudness::MEASURED_DECIMALS))
                                : QJsonValue(QJsonValue::Null);
}

QJsonValue text_or_null(const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

// What was measured of the input: an analysis's values, a normalisation's measurement of its input
// as it writes it (48 kHz, two channels), or the album's measurement.
std::optional<loudness::LoudnessValues> measured_values(const FileResult& r) {
    if (r.measured) return r.measured;
    if (r.report && r.report->loudness) return r.report->loudness;
    return std::nullopt;
}

// Nothing passed the meter's gate: the floor it reports is no loudness.
bool too_quiet(const FileResult& r) {
    const auto values = measured_values(r);
    return r.status == JobStatus::Success && values && !values->measurable();
}

}  // namespace

QString result_message(const FileResult& r) {
    const jobs::JobReport* report = r.report;
    if (r.status == JobStatus::Success) {
        if (report && report->output_off_target) return report->off_target_message;
        if (too_quiet(r)) return get_text(QStringLiteral("analysis_result_too_quiet"));
        return {};
    }
    QString message = r.reason.join(QLatin1Char('\n'));
    if (report && jobs::tool_failed(*report)) {
        const QString summary = get_text(QStringLiteral("batch_tool_failed_message"),
                                         {{QStringLiteral("return_code"), QString::number(report->exit_code)}});
        message = message.isEmpty() ? summary : message + QLatin1Char('\n') + summary;
    }
    return message;
}

QJsonObject result_json(const FileResult& r, const QString& message, const JsonFields& fields,
                        const std::optional<AlbumGain>& album) {
    QJsonObject o;
    o.insert(QStringLiteral("file"), r.input);
    o.insert(QStringLiteral("status"), jobs::status_word(r.status));
    const auto values = measured_values(r);
    const QJsonValue none(QJsonValue::Null);
    o.insert(QStringLiteral("integrated_lufs"), values && values->measurable() ? level_or_null(values->integrated_lufs) : none);
    o.insert(QStringLiteral("true_peak_dbtp"), values ? level_or_null(values->true_peak_dbtp) : none);
    o.insert(QStringLiteral("loudness_range_lu"), values ? level_or_null(values->range_lu) : none);
    o.insert(QStringLiteral("output"),
             r.status == JobStatus::Success ? text_or_null(r.output_file) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("message"), text_or_null(message));
    const bool normalized = r.status == JobStatus::Success && r.report && r.report->kind == jobs::JobKind::Normalization;
    if (fields.gain) {
        const auto& gain = normalized ? r.report->gain : std::nullopt;
        const bool one_gain = gain && gain->choice != loudness::GainChoice::Dynamic;
        QJsonValue gain_db = one_gain ? level_or_null(gain->gain_db) : QJsonValue(QJsonValue::Null);
        if (!normalized && r.album_gain_db && r.status != JobStatus::Error) gain_db = level_or_null(*r.album_gain_db);
        o.insert(QStringLiteral("gain_db"), gain_db);
        o.insert(QStringLiteral("mode"), gain ? QJsonValue(loudness::gain_choice_word(gain->choice)) : QJsonValue(QJsonValue::Null));
    }
    if (fields.written) {
        const auto& written = normalized ? r.report->output_loudness : std::nullopt;
        o.insert(QStringLiteral("output_integrated_lufs"),
                 written && written->measurable() ? level_or_null(written->integrated_lufs) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("output_true_peak_dbtp"),
                 written ? level_or_null(written->true_peak_dbtp) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("output_loudness_range_lu"),
                 written ? level_or_null(written->range_lu) : QJsonValue(QJsonValue::Null));
    }
    if (fields.tags) {
        QJsonObject written;
        if (r.report && r.status == JobStatus::Success)
            for (auto it = r.report->tags_written.begin(); it != r.report->tags_written.end(); ++it)
                written.insert(it.key(), it.value());
        o.insert(QStringLiteral("tags"), written.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(written));
    }
    if (fields.album)
        o.insert(QStringLiteral("album_integrated_lufs"), album ? level_or_null(album->loudness_lufs) : QJsonValue(QJsonValue::Null));
    return o;
}

}  // namespace loudwise::batch
