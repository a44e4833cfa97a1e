#include "core/loudness/analysis_result.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>

namespace loudwise::loudness {

namespace {

// The end of the JSON object that begins at `open` (braces inside strings do not count), or -1 when
// it does not end within `max_chars`.
qsizetype object_end(QStringView text, qsizetype open, qsizetype max_chars) {
    int depth = 0;
    bool in_string = false;
    const qsizetype stop = std::min(text.size(), open + max_chars);
    for (qsizetype i = open; i < stop; ++i) {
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

// The "{" of the innermost object around `pos`, looking back at most `max_chars`, or -1.
qsizetype enclosing_open(QStringView text, qsizetype pos, qsizetype max_chars) {
    int depth = 0;
    const qsizetype stop = std::max<qsizetype>(0, pos - max_chars);
    for (qsizetype i = pos - 1; i >= stop; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('}')) {
            ++depth;
        } else if (c == QLatin1Char('{')) {
            if (depth == 0) return i;
            --depth;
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

void json_objects_backwards(QStringView text, const QStringList& member_names,
                            const std::function<bool(const QJsonObject&)>& visit) {
    QStringList quoted;
    for (const QString& name : member_names) quoted << QLatin1Char('"') + name + QLatin1Char('"');
    qsizetype before = text.size();
    for (int candidates = 0; candidates < MAX_JSON_CANDIDATES && before > 0; ++candidates) {
        // The last mention of any of the names before `before`.
        qsizetype mention = -1;
        for (const QString& q : quoted) {
            const qsizetype at = text.first(before).lastIndexOf(q);
            if (at > mention) mention = at;
        }
        if (mention < 0) return;
        const qsizetype open = enclosing_open(text, mention, MAX_JSON_OBJECT_CHARS);
        if (open < 0) {
            before = mention;
            continue;
        }
        const qsizetype end = object_end(text, open, MAX_JSON_OBJECT_CHARS);
        before = open;
        if (end < 0) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(text.sliced(open, end - open + 1).toUtf8());
        if (doc.isObject() && !visit(doc.object())) return;
    }
}

std::optional<AnalysisResult> extract_analysis_result(const QString& output) {
    static const QStringList keys = {QStringLiteral("input_i"), QStringLiteral("input_tp"),
                                     QStringLiteral("input_lra")};
    std::optional<AnalysisResult> partial;
    std::optional<AnalysisResult> whole;
    json_objects_backwards(output, keys, [&](const QJsonObject& object) {
        int present = 0;
        for (const QString& key : keys) present += object.contains(key) ? 1 : 0;
        if (present == 0) return true;
        AnalysisResult r{value_text(object, keys[0]), value_text(object, keys[1]), value_text(object, keys[2])};
        if (present == 3) {
            whole = r;
            return false;
        }
        if (!partial) partial = r;
        return true;
    });
    return whole ? whole : partial;
}

}  // namespace loudwise::loudness
