#include "core/jobs/failure_text.h"

#include "core/i18n/catalogue.h"
#include "core/tools/error_lines.h"

namespace loudwise::jobs {

bool tool_failed(const JobReport& report) {
    return report.status == JobStatus::Error && report.exit_code != 0 && !report.tool_output.isEmpty();
}

FailureText failure_text(const JobReport& report, const QString& summary_key) {
    if (!tool_failed(report)) return {report.message, {}};
    const QString summary =
        i18n::get_text(summary_key, {{QStringLiteral("return_code"), QString::number(report.exit_code)}});
    const QStringList last = tools::last_error_lines(report.tool_output);
    return {last.isEmpty() ? summary : last.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + summary,
            report.tool_output};
}

QStringList failure_reason(const JobReport& report, int lines) {
    QStringList reason;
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
