#include "core/jobs/job_steps.h"

#include "core/logging/rolling_log.h"
#include "core/meter/pcm_measurement.h"
#include "core/tools/progress_lines.h"

namespace loudwise::jobs::detail {

JobLog::JobLog(JobKind kind, const settings::Config* config, LogWrites writes)
    : kind_(kind), config_(config), writes_(writes) {}

JobLog::~JobLog() {
    if (!collected_.isEmpty()) write(collected_, true);
}

void JobLog::begin(const QString& text) {
    if (writes_ == LogWrites::WholeEntry)
        collected_ = text;
    else
        write(text, true);
}

void JobLog::add(const QString& text) {
    if (writes_ == LogWrites::WholeEntry)
        collected_ += text;
    else
        write(text, false);
}

void JobLog::write(const QString& text, bool first) {
    if (!config_) return;
    const auto part = first ? logging::LogEntryPart::Begins : logging::LogEntryPart::Continues;
    if (kind_ == JobKind::Analysis)
        logging::append_analysis_log(text, *config_, part);
    else
        logging::append_log(text, *config_, part);
}

tools::ToolRunResult run_tool_for(const QString& program, const QStringList& arguments, JobListener& listener,
                                     tools::ChildSlot& slot, meter::PcmMeasurement* pcm) {
    JobProgress progress;
    bool progress_changed = false;
    tools::ToolRunCallbacks callbacks;
    callbacks.started = [&slot](const std::shared_ptr<tools::ChildHandle>& handle) { slot.set(handle); };
    callbacks.line = [&](const QString& line) {
        if (pcm) pcm->take_line(line);
        // The first duration is the input's; later ones belong to what an input holds besides.
        if (progress.seconds_total <= 0) {
            if (const auto total = tools::duration_from_line(line)) {
                progress.seconds_total = *total;
                progress_changed = true;
            }
        }
        if (const auto done = tools::position_from_line(line)) {
            progress.seconds_done = *done;
            progress_changed = true;
        }
    };
    if (pcm) callbacks.standard_output = [pcm](QByteArrayView bytes) { pcm->take_bytes(bytes); };
    callbacks.lines = [&](const QStringList& lines) {
        listener.job_lines(lines);
        if (progress_changed) listener.job_progress(progress);
        progress_changed = false;
    };
    if (slot.cancel_requested()) {
        // Cancelled before the child started: it is never started, and the run counts as killed.
        tools::ToolRunResult cancelled;
        cancelled.killed_on_request = true;
        cancelled.exit_code = 1;
        return cancelled;
    }
    tools::ToolRunResult run = tools::run_tool(program, arguments, callbacks);
    slot.clear();
    return run;
}

}  // namespace loudwise::jobs::detail
