#pragma once
// The true peak of BS.1770 (its Annex 2): each channel oversampled by a polyphase FIR, four times
// below 96 kHz, twice from 96 kHz up to 192 kHz and not at all above, and the largest magnitude
// of the oversampled signal and of the samples themselves taken. The four phases are the
// standard's 48-tap interpolator; oversampling twice uses two of them, half a sample apart.
// The filter runs on 8 samples at a time with AVX2 and FMA where the processor has them, on 4 with
// SSE2 otherwise, one at a time in plain C++ off x86: the same coefficients on each path, and
// results that differ only in the rounding of a float.

#include <cstddef>

namespace loudwise::meter {

// How many times `sample_rate` (Hz) is oversampled: 4, 2 or 1.
int oversampling_factor(double sample_rate);

// Samples of history the filter reads before each sample.
inline constexpr std::size_t TRUE_PEAK_HISTORY = 11;

// The largest |value| among the samples x[0 .. count) and the points that `factor` (4, 2, 1) puts
// between them. x[-TRUE_PEAK_HISTORY .. -1] must be readable: the samples before (zeros at the start).
float true_peak_of(const float* x, std::size_t count, int factor);

// The name of the filter path this processor takes ("avx2", "sse2", "scalar"), for the benchmarks.
const char* true_peak_path();

// The same with the scalar path, whatever the processor offers (tests compare the two).
float true_peak_of_scalar(const float* x, std::size_t count, int factor);

}  // namespace loudwise::meter
