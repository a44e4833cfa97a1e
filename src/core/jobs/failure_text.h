#pragma once
// What a failed job tells first. The cause of a tool's failure stands on its last lines, after a
// banner that nobody needs to read first, so a tool that ran and failed is told by those lines and
// a short sentence; any other failure by its own message.

#include "core/jobs/job.h"

namespace loudwise::jobs {

// Whether the job failed because its tool ran and ended with a status other than 0.
bool tool_failed(const JobReport& report);

struct FailureText {
    QString text;     // what is shown first
    QString details;  // the whole tool output, when the tool failed
};

// For a tool that failed: its last meaningful lines, then the catalogue text `summary_key` (with
// {return_code}), the whole output as details; otherwise the report's message alone.
FailureText failure_text(const JobReport& report, const QString& summary_key);

// The reason of a failure in a few lines: the tool's last meaningful lines (at most `lines`, each
// without the input's path that it usually begins with) when the tool failed, otherwise the first
// paragraph of the report's message.
QStringList failure_reason(const JobReport& report, int lines = 3);

}  // namespace loudwise::jobs
