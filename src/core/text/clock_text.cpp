#include "core/text/clock_text.h"

#include <cmath>

namespace loudwise::text {

ClockForm clock_form_for(double total_seconds) {
    return total_seconds >= 3600.0 - 0.5 ? ClockForm::HoursMinutesSeconds : ClockForm::MinutesSeconds;
}

QString clock_text(double seconds, ClockForm form, int decimals) {
    const int places = decimals > 0 ? 1 : 0;
    const qint64 scale = places ? 10 : 1;
    const qint64 units = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * double(scale)) : 0;
    const qint64 whole = units / scale;
    const qint64 h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    const QLatin1Char zero('0');
    QString text = form == ClockForm::HoursMinutesSeconds
                       ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, zero).arg(s, 2, 10, zero)
                       : QStringLiteral("%1:%2").arg(whole / 60).arg(s, 2, 10, zero);
    if (places) text += QLatin1Char('.') + QString::number(units % scale);
    return text;
}

}  // namespace loudwise::text
