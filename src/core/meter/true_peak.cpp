#include "core/meter/true_peak.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#define LOUDWISE_X86 1
#include <emmintrin.h>
#include <immintrin.h>
#endif
#if defined(LOUDWISE_X86) && (defined(__GNUC__) || defined(__clang__))
#define LOUDWISE_AVX2_DISPATCH 1
#endif

namespace loudwise::meter {

namespace {

constexpr int TAPS = 12;

// The interpolator of BS.1770 Annex 2, one row per output phase; phase p gives the point p/4 of a
// sample after the one of phase 0, so phases 0 and 2 are the points of twofold oversampling.
// Output of phase p at frame n: sum over k of PHASES[p][k] * x[n - k].
alignas(32) constexpr float PHASES[4][TAPS] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f, 0.1373291015625f,
     0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f, 0.4650878906250f,
     0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f, 0.7797851562500f,
     0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f, 0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f, 0.9721679687500f,
     0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f, 0.0109863281250f, 0.0017089843750f}};

static_assert(TAPS - 1 == int(TRUE_PEAK_HISTORY));

// The phases a factor computes: all four, or 0 and 2.
int phase_step(int factor) { return factor == 2 ? 2 : 1; }

// No point of any phase exceeds this many times the largest sample it is made of (the largest sum
// of a phase's coefficients' magnitudes, 2.023, with room for a float's rounding). The vector paths
// skip the filter where the samples around are too small to make a new peak: exact, and most of
// the work on programme, whose peaks are rare.
constexpr float MAX_PHASE_GAIN = 2.0235f;

// The lower of the channels' peaks, from a vector's lanes (a pair's channels alternate in them).
float smaller_channel_peak(const float* lanes, int count, int channels) {
    float peak[2] = {0, 0};
    for (int l = 0; l < count; ++l) peak[l % channels] = std::max(peak[l % channels], lanes[l]);
    return channels == 2 ? std::min(peak[0], peak[1]) : peak[0];
}

// Frames [from, to) of channel c, one output point at a time; the vector paths use it for the last
// few frames.
void plain_range(const float* x, std::size_t from, std::size_t to, int channels, int factor, float* peak) {
    const std::ptrdiff_t stride = channels;
    for (int c = 0; c < channels; ++c) {
        float p = peak[c];
        for (std::size_t n = from; n < to; ++n) {
            const float* at = x + std::ptrdiff_t(n) * stride + c;
            p = std::max(p, std::abs(*at));
            if (factor == 1) continue;
            for (int ph = 0; ph < 4; ph += phase_step(factor)) {
                float acc = 0;
                for (int k = 0; k < TAPS; ++k) acc += PHASES[ph][k] * at[-k * stride];
                p = std::max(p, std::abs(acc));
            }
        }
        peak[c] = p;
    }
}

#if defined(LOUDWISE_X86)
// The vector holds 4 samples: 4 frames of one channel, or 2 frames of a pair (channels alternate).
void sse2_peaks(const float* x, std::size_t frames, int channels, int factor, float* peak) {
    const std::size_t per_vector = 4 / std::size_t(channels);
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 top = _mm_setzero_ps();
    for (std::size_t m = 0; m + per_vector <= frames; m += per_vector)
        top = _mm_max_ps(top, _mm_andnot_ps(sign, _mm_loadu_ps(x + m * std::size_t(channels))));
    std::size_t n = frames - frames % per_vector;
    if (factor != 1) {
        alignas(16) float seen[4];
        _mm_store_ps(seen, top);
        const float bound = smaller_channel_peak(seen, 4, channels) / MAX_PHASE_GAIN;
        const int step = phase_step(factor);
        // The block's filter reads the TRUE_PEAK_HISTORY frames before it: 22 + 4 samples of a pair
        // in seven loads, 11 + 4 of one channel in four.
        const std::ptrdiff_t first = -std::ptrdiff_t(TRUE_PEAK_HISTORY) * channels;
        for (n = 0; n + per_vector <= frames; n += per_vector) {
            const float* at = x + n * std::size_t(channels);
            __m128 around = _mm_andnot_ps(sign, _mm_loadu_ps(at));
            for (std::ptrdiff_t o = first; o < 0; o += 4)
                around = _mm_max_ps(around, _mm_andnot_ps(sign, _mm_loadu_ps(at + std::min<std::ptrdiff_t>(o, -4))));
            around = _mm_max_ps(around, _mm_movehl_ps(around, around));
            around = _mm_max_ss(around, _mm_shuffle_ps(around, around, 1));
            if (_mm_cvtss_f32(around) <= bound) continue;
            __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
            for (int k = 0; k < TAPS; ++k) {
                const __m128 v = _mm_loadu_ps(at - k * channels);
                for (int ph = 0; ph < 4; ph += step) acc[ph] = _mm_add_ps(acc[ph], _mm_mul_ps(_mm_set1_ps(PHASES[ph][k]), v));
            }
            for (int ph = 0; ph < 4; ph += step) top = _mm_max_ps(top, _mm_andnot_ps(sign, acc[ph]));
        }
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, top);
    for (int l = 0; l < 4; ++l) peak[l % channels] = std::max(peak[l % channels], lanes[l]);
    plain_range(x, n, frames, channels, factor, peak);
}
#endif

#if defined(LOUDWISE_AVX2_DISPATCH)
// The vector holds 8 samples: 8 frames of one channel, or 4 frames of a pair.
__attribute__((target("avx2,fma"))) void avx2_peaks(const float* x, std::size_t frames, int channels, int factor,
                                                       float* peak) {
    const std::size_t per_vector = 8 / std::size_t(channels);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 top = _mm256_setzero_ps();
    std::size_t n = 0;
    if (factor == 1) {
        for (; n + per_vector <= frames; n += per_vector)
            top = _mm256_max_ps(top, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + n * std::size_t(channels))));
    } else {
        // First the samples' own peaks: a point must pass the lower of them to matter.
        for (std::size_t m = 0; m + per_vector <= frames; m += per_vector)
            top = _mm256_max_ps(top, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + m * std::size_t(channels))));
        alignas(32) float seen[8];
        _mm256_store_ps(seen, top);
        const float bound = smaller_channel_peak(seen, 8, channels) / MAX_PHASE_GAIN;
        // The block's filter reads the frames from TRUE_PEAK_HISTORY before it to its end: four loads
        // of a pair's 30 samples, three of one channel's 19.
        const std::ptrdiff_t history = std::ptrdiff_t(TRUE_PEAK_HISTORY) * channels;
        const std::ptrdiff_t middle = channels == 2 ? -14 : -3;
        for (; n + per_vector <= frames; n += per_vector) {
            const float* at = x + n * std::size_t(channels);
            __m256 around = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at - history)),
                                          _mm256_andnot_ps(sign, _mm256_loadu_ps(at + middle)));
            around = _mm256_max_ps(around, _mm256_andnot_ps(sign, _mm256_loadu_ps(at)));
            if (channels == 2) around = _mm256_max_ps(around, _mm256_andnot_ps(sign, _mm256_loadu_ps(at - 6)));
            __m128 half = _mm_max_ps(_mm256_castps256_ps128(around), _mm256_extractf128_ps(around, 1));
            half = _mm_max_ps(half, _mm_movehl_ps(half, half));
            half = _mm_max_ss(half, _mm_shuffle_ps(half, half, 1));
            if (_mm_cvtss_f32(half) <= bound) continue;
            if (factor == 2) {
                __m256 a0 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps();
                for (int k = 0; k < TAPS; ++k) {
                    const __m256 v = _mm256_loadu_ps(at - k * channels);
                    a0 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[0][k]), v, a0);
                    a2 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[2][k]), v, a2);
                }
                top = _mm256_max_ps(top, _mm256_max_ps(_mm256_andnot_ps(sign, a0), _mm256_andnot_ps(sign, a2)));
            } else {
                __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
                       a3 = _mm256_setzero_ps();
                for (int k = 0; k < TAPS; ++k) {
                    const __m256 v = _mm256_loadu_ps(at - k * channels);
                    a0 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[0][k]), v, a0);
                    a1 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[1][k]), v, a1);
                    a2 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[2][k]), v, a2);
                    a3 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[3][k]), v, a3);
                }
                const __m256 m01 = _mm256_max_ps(_mm256_andnot_ps(sign, a0), _mm256_andnot_ps(sign, a1));
                const __m256 m23 = _mm256_max_ps(_mm256_andnot_ps(sign, a2), _mm256_andnot_ps(sign, a3));
                top = _mm256_max_ps(top, _mm256_max_ps(m01, m23));
            }
        }
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, top);
    for (int l = 0; l < 8; ++l) peak[l % channels] = std::max(peak[l % channels], lanes[l]);
    plain_range(x, n, frames, channels, factor, peak);
}
#endif

}  // namespace

int oversampling_factor(double sample_rate) {
    if (sample_rate < 96000) return 4;
    if (sample_rate <= 192000) return 2;
    return 1;
}

void true_peaks(const float* x, std::size_t frames, int channels, int factor, float* peak, FilterPath path) {
    for (int c = 0; c < channels; ++c) peak[c] = 0;
    switch (path) {
#if defined(LOUDWISE_AVX2_DISPATCH)
    case FilterPath::Avx2: return avx2_peaks(x, frames, channels, factor, peak);
#endif
#if defined(LOUDWISE_X86)
    case FilterPath::Sse2: return sse2_peaks(x, frames, channels, factor, peak);
#endif
    default: return plain_range(x, 0, frames, channels, factor, peak);
    }
}

}  // namespace loudwise::meter
