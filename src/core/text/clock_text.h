#pragma once
// Times as a clock shows them: "m:ss", or "h:mm:ss" for files of an hour or more, optionally with
// tenths ("1:23.4").

#include <QString>

namespace loudwise::text {

enum class ClockForm { MinutesSeconds, HoursMinutesSeconds };

// The form for every time within something `total_seconds` long, so all of them read alike.
ClockForm clock_form_for(double total_seconds);

// `seconds` (negative counts as 0) rounded to `decimals` places of a second (0 or 1).
QString clock_text(double seconds, ClockForm form, int decimals = 0);

}  // namespace loudwise::text
