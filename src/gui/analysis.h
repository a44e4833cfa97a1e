#pragma once
// The Analyze button: integrated loudness, true peak and loudness range of the source file.

#include "core/jobs/job.h"
#include "core/loudness/analysis_result.h"

#include <QString>

#include <variant>

namespace loudwise::loudness {

// Checks the file field, switches to the analysing state, shows the start line and starts the job.
void analyze_audio();

// On the GUI thread: the job's report turned into the window's completion.
void _update_gui_on_analysis_completion(const jobs::JobReport& report);

// On the GUI thread: composes the result text and reports the completion. `measurable` false: the
// integrated loudness line says that the file is too quiet to measure.
void _update_gui_on_analysis_completion(const QString& status, const QString& file,
                                        const std::variant<AnalysisResult, QString>& result,
                                        bool measurable = true);

}  // namespace loudwise::loudness
