#include "core/meter/k_weighting.h"

#include <cmath>
#include <numbers>

namespace loudwise::meter {

namespace {

// The analogue prototypes of the two stages, as fitted to the standard's 48 kHz table.
constexpr double SHELF_HZ = 1681.974450955533;
constexpr double SHELF_GAIN_DB = 3.999843853973347;
constexpr double SHELF_Q = 0.7071752369554196;
constexpr double SHELF_BAND_EXPONENT = 0.4996667741545416;  // the gain at the shelf's middle, as a power of its top
constexpr double HIGH_PASS_HZ = 38.13547087602444;
constexpr double HIGH_PASS_Q = 0.5003270373238773;

}  // namespace

KFilter k_filter(double sample_rate) {
    KFilter f;
    {
        // The bilinear transform of the shelf, prewarped at its corner.
        const double k = std::tan(std::numbers::pi * SHELF_HZ / sample_rate);
        const double vh = std::pow(10.0, SHELF_GAIN_DB / 20.0);
        const double vb = std::pow(vh, SHELF_BAND_EXPONENT);
        const double a0 = 1.0 + k / SHELF_Q + k * k;
        f.shelf.b0 = (vh + vb * k / SHELF_Q + k * k) / a0;
        f.shelf.b1 = 2.0 * (k * k - vh) / a0;
        f.shelf.b2 = (vh - vb * k / SHELF_Q + k * k) / a0;
        f.shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        f.shelf.a2 = (1.0 - k / SHELF_Q + k * k) / a0;
    }
    {
        // The high pass keeps the standard's numerator 1, -2, 1.
        const double k = std::tan(std::numbers::pi * HIGH_PASS_HZ / sample_rate);
        const double a0 = 1.0 + k / HIGH_PASS_Q + k * k;
        f.high_pass.b0 = 1.0;
        f.high_pass.b1 = -2.0;
        f.high_pass.b2 = 1.0;
        f.high_pass.a1 = 2.0 * (k * k - 1.0) / a0;
        f.high_pass.a2 = (1.0 - k / HIGH_PASS_Q + k * k) / a0;
    }
    return f;
}

double KWeighting::energy(const float* samples, std::size_t count) {
    const Biquad s = f_.shelf;
    const Biquad h = f_.high_pass;
    double s1 = s1_, s2 = s2_, h1 = h1_, h2 = h2_;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        const double y = s.b0 * x + s1;
        s1 = s.b1 * x - s.a1 * y + s2;
        s2 = s.b2 * x - s.a2 * y;
        const double z = y + h1;  // b0 = 1
        h1 = -2.0 * y - h.a1 * z + h2;
        h2 = y - h.a2 * z;
        sum += z * z;
    }
    // A stretch of silence after sound leaves a state that decays below what a double holds; flushed
    // to zero it costs nothing to carry on (denormal arithmetic is slow).
    auto flush = [](double& v) {
        if (std::abs(v) < 1e-30) v = 0;
    };
    flush(s1), flush(s2), flush(h1), flush(h2);
    s1_ = s1, s2_ = s2, h1_ = h1, h2_ = h2;
    return sum;
}

}  // namespace loudwise::meter
