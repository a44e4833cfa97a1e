#pragma once
// A curve brought down to what a picture of it can show: at most one lowest and one highest value
// for each column of pixels, so drawing a three-hour file (108,000 values) costs what drawing its
// width does. Values below the gate are left out; where a column holds none above it, the curve has
// a gap there.

#include <span>
#include <vector>

namespace loudwise::curve {

// A column's values (or a single value, where there are fewer values than columns). `column` is
// the horizontal place in columns from the left edge; low and high are not numbers in a gap.
struct CurvePoint {
    double column = 0;
    float low = 0;
    float high = 0;
    bool gap() const { return !(low <= high); }
};

// The values (one every CURVE_STEP_SECONDS, value i at the moment (i + 1) step) over `columns`
// columns that span the whole curve. More values than columns: one point per column, at its middle,
// with the lowest and highest value whose index falls into it. Otherwise one point per value, at
// its moment's place.
std::vector<CurvePoint> reduce_to_columns(std::span<const float> values, int columns);

}  // namespace loudwise::curve
