#pragma once
// Loudness analysis of the source file: integrated loudness, true peak and loudness range.

#include "core/loudness/analysis_result.h"

#include <QString>

#include <variant>

namespace loudwise::loudness {

// The Analyze button: checks the file field, switches to the analysing state, writes the first
// piece of the log entry and starts the worker.
void analyze_audio();

// The worker (on its own thread): runs the tool, streams its output into the panel, logs it and
// posts one completion.
void audio_analysis_thread_function(const QString& file);

// On the GUI thread: composes the result text and reports the completion.
void _update_gui_on_analysis_completion(const QString& status, const QString& file,
                                        const std::variant<AnalysisResult, QString>& result);

}  // namespace loudwise::loudness
