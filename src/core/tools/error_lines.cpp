#include "core/tools/error_lines.h"

#include "core/tools/progress_lines.h"

#include <QRegularExpression>

namespace loudwise::tools {

namespace {

// The lines every run begins with (the version, the build, the libraries): never the cause.
bool is_banner_line(const QString& line) {
    static const QRegularExpression banner(
        QStringLiteral("^(?:ff\\w+ version |built with |configuration: |lib\\w+\\s+\\d+\\.\\s*\\d+\\.)"));
    return banner.match(line).hasMatch();
}

}  // namespace

QStringList last_error_lines(const QString& output, int count) {
    QStringList lines;
    if (count <= 0) return lines;
    static const QRegularExpression line_end(QStringLiteral("[\\r\\n]"));
    // From the end, so a long output is not split whole.
    qsizetype end = output.size();
    while (end > 0 && lines.size() < count) {
        const qsizetype start = output.lastIndexOf(line_end, end - 1);
        const qsizetype from = start < 0 ? 0 : start + 1;
        const QString line = output.mid(from, end - from).trimmed();
        if (!line.isEmpty() && !position_from_line(line) && !is_banner_line(line)) {
            lines.prepend(line.size() > ERROR_LINE_MAX_CHARS ? line.left(ERROR_LINE_MAX_CHARS) + QStringLiteral("\u2026")
                                                             : line);
        }
        if (start < 0) break;
        end = start;
    }
    return lines;
}

bool says_no_audio_stream(const QString& output) {
    return output.contains(QLatin1String("Stream map '0:a:0' matches no streams"));
}

QString audio_output_failure(const QString& output) {
    static const QRegularExpression line_end(QStringLiteral("[\\r\\n]"));
    QString fallback;
    for (const QString& raw : output.split(line_end)) {
        const QString line = raw.trimmed();
        const QString clipped =
            line.size() > ERROR_LINE_MAX_CHARS ? line.left(ERROR_LINE_MAX_CHARS) + QStringLiteral("\u2026") : line;
        // The device's own reason stands on these; "audio open failed" only sums them up.
        if (line.startsWith(QLatin1String("SDL_OpenAudio")) || line.startsWith(QLatin1String("Could not initialize SDL")))
            return clipped;
        if (fallback.isEmpty() && line.contains(QLatin1String("audio open failed"))) fallback = clipped;
    }
    return fallback;
}

}  // namespace loudwise::tools
