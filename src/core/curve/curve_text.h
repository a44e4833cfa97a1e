#pragma once
// A curve in words, from the catalogue: what a pointer over the picture reads at one moment, and
// the summary a screen reader gives for the whole picture.

#include "core/curve/loudness_curve.h"
#include "core/text/clock_text.h"

#include <QString>

namespace loudwise::curve {

// "-18.2 LUFS", or the catalogue's "below the gate".
QString loudness_text(float lufs);
// "-3.1 dBTP", "-inf dBTP" for digital silence.
QString true_peak_text(float dbtp);
// A level as the picture labels it: one decimal, with a point.
QString level_number(double value);

// The three values at `index`: short-term, momentary, true peak.
QString values_text(const LoudnessCurve& curve, std::size_t index);

// The loudest 3 s and when, the quietest passage above the gate, and the number of places where the
// true peak passes `ceiling_dbtp`; a sentence of its own when nothing passes the gate.
QString summary_text(const CurveSummary& summary, double ceiling_dbtp, text::ClockForm form);

}  // namespace loudwise::curve
