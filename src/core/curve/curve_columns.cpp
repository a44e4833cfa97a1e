#include "core/curve/curve_columns.h"

#include "core/curve/loudness_curve.h"

#include <limits>

namespace loudwise::curve {

std::vector<CurvePoint> reduce_to_columns(std::span<const float> values, int columns) {
    std::vector<CurvePoint> points;
    const std::size_t n = values.size();
    if (n == 0 || columns <= 0) return points;
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    const auto width = std::size_t(columns);
    if (n <= width) {
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = above_gate(values[i]) ? values[i] : NaN;
            points.push_back({double(i + 1) * double(columns) / double(n), v, v});
        }
        return points;
    }
    points.reserve(width);
    // Column c holds the values [c * n / width, (c + 1) * n / width): every column gets at least one.
    std::size_t i = 0;
    for (std::size_t c = 0; c < width; ++c) {
        const std::size_t end = (c + 1) * n / width;
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
        for (; i < end; ++i) {
            const float v = values[i];
            if (!above_gate(v)) continue;
            if (v < low) low = v;
            if (v > high) high = v;
        }
        if (low > high) low = high = NaN;
        points.push_back({double(c) + 0.5, low, high});
    }
    return points;
}

}  // namespace loudwise::curve
