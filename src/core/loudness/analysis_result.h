#pragma once
// Reading the measurement out of the tool's output.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace loudwise::loudness {

// Shown in place of a value that the tool did not report.
inline const QString MISSING_VALUE_TEXT = QStringLiteral("\u2013");

struct AnalysisResult {
    QString input_i;
    QString input_tp;
    QString lra;
};

// A result object is small; braces further apart than this are not one.
inline constexpr qsizetype MAX_JSON_OBJECT_CHARS = 64 * 1024;
// How many objects a search looks at before it gives up.
inline constexpr int MAX_JSON_CANDIDATES = 64;

// The JSON objects in `text` that mention one of `member_names` (as a quoted name), from the last
// one back, each parsed on its own; `visit` returns false to stop. Linear in the text's length and
// bounded whatever the text holds: at most MAX_JSON_CANDIDATES objects of MAX_JSON_OBJECT_CHARS.
void json_objects_backwards(QStringView text, const QStringList& member_names,
                            const std::function<bool(const QJsonObject&)>& visit);

// The measuring filter prints its result as the last JSON object of its output. Metadata lines
// before it may hold braces of their own, so each object is parsed on its own: the result is the
// last object holding input_i, input_tp and input_lra, else the last holding any of them (the
// others shown as MISSING_VALUE_TEXT). Values are taken as the tool wrote them, never converted.
std::optional<AnalysisResult> extract_analysis_result(const QString& output);

}  // namespace loudwise::loudness
