#pragma once
// What a finished normalisation says of its result, for the window's completion and the command
// line alike: its values before and after in one line, and a word when the one-pass method narrowed
// the loudness range. Texts only, from the catalogue; numbers with SHOWN_DECIMALS.

#include "core/jobs/job.h"

#include <QString>

namespace loudwise::jobs {

// "Before → after: -27.1 → -14.0 LUFS, true peak -12.4 → -1.0 dBTP, loudness range 3.6 → 3.8 LU
// (gain +13.1 dB)"; empty when the report lacks the values of either side or the gain.
QString before_after_text(const JobReport& report);

// The one-pass method narrows the range of what it levels: by more than this it is worth a word.
inline constexpr double NARROWED_RANGE_LU = 2.0;
// That word, naming `two_pass_choice` (the window's check box, the command line's option) as the
// way to keep the range; empty when the range was kept, or one gain was applied.
QString range_narrowed_text(const JobReport& report, const QString& two_pass_choice);

}  // namespace loudwise::jobs
