#pragma once
// The K filter of BS.1770 for any sample rate: its two stages (a high shelf of about +4 dB above
// 1.5 kHz, then a high pass at 38 Hz) are computed from the rate, and at 48 kHz they are the
// standard's own coefficients. The filter runs in double precision on one channel or on a pair of
// interleaved channels at once (a pair shares the processor's vector lanes, so it costs what one
// channel does), with fused multiply-add where the processor has it (filter_path.h).

#include "core/meter/filter_path.h"

#include <cstddef>

namespace loudwise::meter {

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct KFilter {
    Biquad shelf;
    Biquad high_pass;  // b0, b1, b2 are 1, -2, 1
};

// The stages for `sample_rate` (Hz, above 3.4 kHz so that the shelf lies below half the rate).
KFilter k_filter(double sample_rate);

class KWeighting {
public:
    // `channels`: 1, or 2 interleaved.
    KWeighting(const KFilter& filter, int channels);
    // Filters `frames` frames, continuing from the previous call, and sets energy[c] to the sum of
    // the squares of channel c's filtered samples (the energy of this stretch).
    void energy(const float* x, std::size_t frames, double* energy, FilterPath path = best_filter_path());

    // The filter's state: the last two inputs and the last two outputs of each stage, per lane.
    struct State {
        double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {}, z1[2] = {}, z2[2] = {};
    };

private:
    KFilter f_;
    int channels_;
    State s_;
};

}  // namespace loudwise::meter
