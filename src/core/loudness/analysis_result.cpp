#include "core/loudness/analysis_result.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

namespace loudwise::loudness {

namespace {

// The end of the JSON object that begins at `open` (braces inside strings do not count), or -1.
qsizetype object_end(const QString& text, qsizetype open) {
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (in_string) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                in_string = false;
        } else if (c == QLatin1Char('"')) {
            in_string = true;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (--depth == 0) return i;
        }
    }
    return -1;
}

QString value_text(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined()) return MISSING_VALUE_TEXT;
    if (v.isString()) return v.toString();
    return v.toVariant().toString();
}

}  // namespace

std::optional<AnalysisResult> extract_analysis_result(const QString& output) {
    static const QString keys[] = {QStringLiteral("input_i"), QStringLiteral("input_tp"), QStringLiteral("input_lra")};
    std::optional<AnalysisResult> partial;
    for (qsizetype open = output.lastIndexOf(QLatin1Char('{')); open >= 0;
         open = open > 0 ? output.lastIndexOf(QLatin1Char('{'), open - 1) : -1) {
        const qsizetype end = object_end(output, open);
        if (end < 0) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(output.mid(open, end - open + 1).toUtf8());
        if (!doc.isObject()) continue;
        const QJsonObject object = doc.object();
        int present = 0;
        for (const QString& key : keys) present += object.contains(key) ? 1 : 0;
        if (present == 0) continue;
        AnalysisResult r{value_text(object, keys[0]), value_text(object, keys[1]), value_text(object, keys[2])};
        if (present == 3) return r;
        if (!partial) partial = r;
    }
    return partial;
}

}  // namespace loudwise::loudness
