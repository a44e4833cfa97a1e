#pragma once
// The K filter of BS.1770 for any sample rate: its two stages (a high shelf of about +4 dB above
// 1.5 kHz, then a high pass at 38 Hz) are computed from the rate, and at 48 kHz they are the
// standard's own coefficients. The filter runs in double precision, one channel per KWeighting.

#include <cstddef>

namespace loudwise::meter {

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct KFilter {
    Biquad shelf;
    Biquad high_pass;
};

// The stages for `sample_rate` (Hz, above 3.4 kHz so that the shelf lies below half the rate).
KFilter k_filter(double sample_rate);

class KWeighting {
public:
    explicit KWeighting(const KFilter& filter) : f_(filter) {}
    // Filters `count` samples, continuing from the previous call, and returns the sum of the
    // squares of the filtered samples (the energy of this stretch).
    double energy(const float* samples, std::size_t count);

private:
    KFilter f_;
    double s1_ = 0, s2_ = 0;  // the shelf's state (transposed direct form II)
    double h1_ = 0, h2_ = 0;  // the high pass's
};

}  // namespace loudwise::meter
