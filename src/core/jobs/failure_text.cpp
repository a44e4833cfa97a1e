#include "core/jobs/failure_text.h"

#include "core/i18n/catalogue.h"
#include "core/tools/error_lines.h"

namespace loudwise::jobs {

bool tool_failed(const JobReport& report) {
    return report.status == JobStatus::Error && report.exit_code != 0 && !report.tool_output.isEmpty();
}

namespace {

// A file without sound is told in the program's words, not the tool's (its advice to add a '?').
bool holds_no_audio(const JobReport& report) {
    return tool_failed(report) && tools::says_no_audio_stream(report.tool_output);
}

}  // namespace

FailureText failure_text(const JobReport& report, const QString& summary_key) {
    if (!tool_failed(report)) return {report.message, {}};
    if (holds_no_audio(report)) return {i18n::get_text(QStringLiteral("input_no_audio_message")), report.tool_output};
    const QString summary =
        i18n::get_text(summary_key, {{QStringLiteral("return_code"), QString::number(report.exit_code)}});
    const QStringList last = tools::last_error_lines(report.tool_output);
    return {last.isEmpty() ? summary : last.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + summary,
            report.tool_output};
}

QStringList failure_reason(const JobReport& report, int lines) {
    QStringList reason;
    if (holds_no_audio(report)) return {i18n::get_text(QStringLiteral("input_no_audio_message"))};
    if (tool_failed(report)) {
        // "<input>: Invalid data found when processing input": the file is named already.
        const QString prefix = report.input + QStringLiteral(": ");
        for (QString line : tools::last_error_lines(report.tool_output, lines)) {
            if (line.startsWith(prefix)) line = line.mid(prefix.size());
            reason << line;
        }
    }
    if (reason.isEmpty()) {
        const QString paragraph = report.message.section(QStringLiteral("\n\n"), 0, 0).trimmed();
        if (!paragraph.isEmpty()) reason = paragraph.split(QLatin1Char('\n'));
    }
    return reason;
}

}  // namespace loudwise::jobs
