#pragma once
// Reading the measurement out of the tool's output.

#include <QString>

#include <optional>

namespace loudwise::loudness {

// Shown in place of a value that the tool did not report.
inline const QString MISSING_VALUE_TEXT = QStringLiteral("\u2013");

struct AnalysisResult {
    QString input_i;
    QString input_tp;
    QString lra;
};

// The measuring filter prints its result as the last JSON object of its output. Metadata lines
// before it may hold braces of their own, so each object is parsed on its own: the result is the
// last object holding input_i, input_tp and input_lra, else the last holding any of them (the
// others shown as MISSING_VALUE_TEXT). Values are taken as the tool wrote them, never converted.
std::optional<AnalysisResult> extract_analysis_result(const QString& output);

}  // namespace loudwise::loudness
