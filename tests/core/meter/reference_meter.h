#pragma once
// A second meter for the tests: libebur128 (Debian's libebur128-dev), fed the same samples as the
// program's meter and asked, after every 100 ms, for its momentary and short-term loudness. It is
// only ever linked into tests. Where the build has no libebur128 (the Windows cross build), the
// reading says so and the tests show "-" in its column.

#include "test_signals.h"

#include <vector>

namespace loudwise::testing {

struct ReferenceReading {
    bool available = false;
    double integrated_lufs = 0;  // -inf when nothing passes the gates
    double range_lu = 0;
    double true_peak_dbtp = 0;
    std::vector<double> momentary;   // one per 100 ms step, as the program's curves count them
    std::vector<double> short_term;
};

// `weights` as the program's meter takes them: 0 (left out), 1.41 (a surround), else 1.
ReferenceReading reference_reading(const Signal& signal, const std::vector<double>& weights);

}  // namespace loudwise::testing
