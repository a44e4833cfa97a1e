#include "reference_meter.h"

#include <cmath>

#if LOUDWISE_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace loudwise::testing {

ReferenceReading reference_reading(const Signal& signal, const std::vector<double>& weights) {
    ReferenceReading r;
#if LOUDWISE_HAVE_EBUR128
    ebur128_state* st = ebur128_init(unsigned(signal.channels), static_cast<unsigned long>(signal.rate),
                                     EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                                         EBUR128_MODE_TRUE_PEAK);
    if (!st) return r;
    for (int c = 0; c < signal.channels; ++c) {
        const double w = weights[std::size_t(c)];
        ebur128_set_channel(st, unsigned(c), w == 0 ? EBUR128_UNUSED : w > 1.2 ? EBUR128_LEFT_SURROUND : EBUR128_CENTER);
    }
    const std::size_t frames = signal.frames();
    std::size_t done = 0;
    for (std::size_t step = 0; done < frames; ++step) {
        const std::size_t end = std::min(frames, (step + 1) * std::size_t(signal.rate) / 10);
        ebur128_add_frames_float(st, signal.samples.data() + done * std::size_t(signal.channels), end - done);
        done = end;
        double m = 0, s = 0;
        ebur128_loudness_momentary(st, &m);
        ebur128_loudness_shortterm(st, &s);
        r.momentary.push_back(m);
        r.short_term.push_back(s);
    }
    ebur128_loudness_global(st, &r.integrated_lufs);
    ebur128_loudness_range(st, &r.range_lu);
    double peak = 0;
    for (int c = 0; c < signal.channels; ++c) {
        double p = 0;
        ebur128_true_peak(st, unsigned(c), &p);
        peak = std::max(peak, p);
    }
    r.true_peak_dbtp = peak > 0 ? 20 * std::log10(peak) : -INFINITY;
    ebur128_destroy(&st);
    r.available = true;
#else
    (void)signal;
    (void)weights;
#endif
    return r;
}

}  // namespace loudwise::testing
