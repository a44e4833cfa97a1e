#pragma once
// Pieces the two job kinds share: the log entry of one job, and the tool run with its lines and
// progress going to the listener.

#include "core/jobs/job.h"
#include "core/tools/tool_process.h"

namespace loudwise::meter {
class PcmMeasurement;
}

namespace loudwise::jobs::detail {

// One job's log entry in the analysis or normalisation log.
class JobLog {
public:
    JobLog(JobKind kind, const settings::Config* config, LogWrites writes);
    ~JobLog();  // writes what is still collected
    void begin(const QString& text);  // the first piece, the one with the banner
    void add(const QString& text);

private:
    void write(const QString& text, bool first);

    JobKind kind_;
    const settings::Config* config_;
    LogWrites writes_;
    QString collected_;
};

// run_tool with the child recorded in `slot` while it runs and its lines and progress going to `listener`.
// `pcm`, when given, measures the audio the tool writes to its pipe output (its lines go there too).
tools::ToolRunResult run_tool_for(const QString& program, const QStringList& arguments, JobListener& listener,
                                     tools::ChildSlot& slot, meter::PcmMeasurement* pcm = nullptr);

}  // namespace loudwise::jobs::detail
