#include "core/tools/progress_lines.h"

#include <QList>
#include <QString>

namespace loudwise::tools {

namespace {

// The clock text that starts at `from`: up to the first blank or comma.
std::optional<double> clock_after(QStringView line, QStringView marker) {
    const qsizetype at = line.indexOf(marker);
    if (at < 0) return std::nullopt;
    QStringView rest = line.mid(at + marker.size()).trimmed();
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != QLatin1Char(',') && !rest[end].isSpace()) ++end;
    return parse_clock_seconds(rest.left(end));
}

}  // namespace

std::optional<double> parse_clock_seconds(QStringView text) {
    const auto parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    bool ok_h = false, ok_m = false, ok_s = false;
    const int hours = parts[0].toInt(&ok_h);
    const int minutes = parts[1].toInt(&ok_m);
    const double seconds = parts[2].toDouble(&ok_s);
    if (!ok_h || !ok_m || !ok_s || hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds >= 60)
        return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

std::optional<double> duration_from_line(QStringView line) {
    if (!line.trimmed().startsWith(QLatin1String("Duration:"))) return std::nullopt;
    return clock_after(line, u"Duration:");
}

std::optional<double> position_from_line(QStringView line) { return clock_after(line, u"time="); }

}  // namespace loudwise::tools
