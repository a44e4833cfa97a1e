#pragma once
// What one loudness picture shows: a file's curve and, after a normalisation, its output's, each with
// the file it belongs to and its integrated loudness, and the levels drawn with them (the target, the
// true-peak ceiling). The window's graph, the batch's rows and their details share it.

#include "core/curve/loudness_curve.h"

#include <QString>

#include <memory>
#include <optional>

namespace loudwise::curve {

struct ShownCurve {
    std::shared_ptr<const LoudnessCurve> curve;
    QString file;                           // the file measured (what a click on the picture plays)
    std::optional<double> integrated_lufs;  // the meter's value for the whole file
};

struct CurveSet {
    ShownCurve input;
    std::optional<ShownCurve> output;  // after a normalisation
    std::optional<double> target_lufs;
    bool album_target = false;  // the target line is an album's
    double ceiling_dbtp = -1;

    bool empty() const { return !input.curve || input.curve->empty(); }
    // The values held, of both curves (three floats each).
    std::size_t points() const {
        return (input.curve ? input.curve->size() : 0) + (output && output->curve ? output->curve->size() : 0);
    }
};

}  // namespace loudwise::curve
