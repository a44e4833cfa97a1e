#pragma once
// The true peak of BS.1770 (its Annex 2): each channel oversampled by a polyphase FIR, four times
// below 96 kHz, twice from 96 kHz up to 192 kHz and not at all above, and the largest magnitude
// of the oversampled signal and of the samples themselves taken. The four phases are the
// standard's 48-tap interpolator; oversampling twice uses two of them, half a sample apart.
// The filter runs on one channel or on a pair of interleaved channels, 8 samples at a time with
// AVX2 (4 with SSE2, one at a time in plain C++; filter_path.h), and the vector paths leave out the
// stretches whose samples are too small to make a new peak.

#include "core/meter/filter_path.h"

#include <cstddef>

namespace loudwise::meter {

// How many times `sample_rate` (Hz) is oversampled: 4, 2 or 1.
int oversampling_factor(double sample_rate);

// Frames of history the filter reads before each frame.
inline constexpr std::size_t TRUE_PEAK_HISTORY = 11;

// Sets peak[c] to the largest |value| among channel c's samples of the frames x[0 .. frames) and
// the points that `factor` (4, 2, 1) puts between them. `channels`: 1, or 2 interleaved. The
// TRUE_PEAK_HISTORY frames before x must be readable: the frames before (zeros at the start).
void true_peaks(const float* x, std::size_t frames, int channels, int factor, float* peak,
                FilterPath path = best_filter_path());

}  // namespace loudwise::meter
