#include "core/meter/true_peak.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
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
// Output of phase p at sample n: sum over k of PHASES[p][k] * x[n - k].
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

// The phases a factor computes.
struct PhaseSet {
    int first;
    int step;
};
PhaseSet phases_for(int factor) { return factor == 2 ? PhaseSet{0, 2} : PhaseSet{0, 1}; }

float sample_peak(const float* x, std::size_t count) {
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(x[i]));
    return peak;
}

// One output position at a time; the vector paths use it for the last few samples.
float scalar_range(const float* x, std::size_t from, std::size_t to, int factor) {
    float peak = 0;
    const PhaseSet set = phases_for(factor);
    for (std::size_t n = from; n < to; ++n) {
        peak = std::max(peak, std::abs(x[n]));
        for (int p = set.first; p < 4; p += set.step) {
            float acc = 0;
            for (int k = 0; k < TAPS; ++k) acc += PHASES[p][k] * x[std::ptrdiff_t(n) - k];
            peak = std::max(peak, std::abs(acc));
        }
    }
    return peak;
}

#if defined(LOUDWISE_X86)
// SSE2, four outputs of each phase at a time.
float sse2_peak(const float* x, std::size_t count, int factor) {
    const PhaseSet set = phases_for(factor);
    const int phases = factor == 2 ? 2 : 4;
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 peak = _mm_setzero_ps();
    std::size_t n = 0;
    for (; n + 4 <= count; n += 4) {
        __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int k = 0; k < TAPS; ++k) {
            const __m128 v = _mm_loadu_ps(x + std::ptrdiff_t(n) - k);
            for (int i = 0; i < phases; ++i)
                acc[i] = _mm_add_ps(acc[i], _mm_mul_ps(_mm_set1_ps(PHASES[set.first + i * set.step][k]), v));
        }
        peak = _mm_max_ps(peak, _mm_andnot_ps(sign, _mm_loadu_ps(x + n)));
        for (int i = 0; i < phases; ++i) peak = _mm_max_ps(peak, _mm_andnot_ps(sign, acc[i]));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peak);
    const float vector_peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    return std::max(vector_peak, scalar_range(x, n, count, factor));
}
#endif

#if defined(LOUDWISE_AVX2_DISPATCH)
// AVX2 with fused multiply-add, eight outputs of each phase at a time.
__attribute__((target("avx2,fma"))) float avx2_peak(const float* x, std::size_t count, int factor) {
    const PhaseSet set = phases_for(factor);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 peak = _mm256_setzero_ps();
    std::size_t n = 0;
    if (factor == 2) {
        for (; n + 8 <= count; n += 8) {
            __m256 a0 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps();
            for (int k = 0; k < TAPS; ++k) {
                const __m256 v = _mm256_loadu_ps(x + std::ptrdiff_t(n) - k);
                a0 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[0][k]), v, a0);
                a2 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[2][k]), v, a2);
            }
            peak = _mm256_max_ps(peak, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + n)));
            peak = _mm256_max_ps(peak, _mm256_max_ps(_mm256_andnot_ps(sign, a0), _mm256_andnot_ps(sign, a2)));
        }
    } else {
        for (; n + 8 <= count; n += 8) {
            __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
                   a3 = _mm256_setzero_ps();
            for (int k = 0; k < TAPS; ++k) {
                const __m256 v = _mm256_loadu_ps(x + std::ptrdiff_t(n) - k);
                a0 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[0][k]), v, a0);
                a1 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[1][k]), v, a1);
                a2 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[2][k]), v, a2);
                a3 = _mm256_fmadd_ps(_mm256_set1_ps(PHASES[3][k]), v, a3);
            }
            const __m256 m01 = _mm256_max_ps(_mm256_andnot_ps(sign, a0), _mm256_andnot_ps(sign, a1));
            const __m256 m23 = _mm256_max_ps(_mm256_andnot_ps(sign, a2), _mm256_andnot_ps(sign, a3));
            peak = _mm256_max_ps(peak, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + n)));
            peak = _mm256_max_ps(peak, _mm256_max_ps(m01, m23));
        }
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, peak);
    float vector_peak = 0;
    for (const float l : lanes) vector_peak = std::max(vector_peak, l);
    (void)set;
    return std::max(vector_peak, scalar_range(x, n, count, factor));
}

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}
#endif

}  // namespace

int oversampling_factor(double sample_rate) {
    if (sample_rate < 96000) return 4;
    if (sample_rate <= 192000) return 2;
    return 1;
}

float true_peak_of_scalar(const float* x, std::size_t count, int factor) {
    if (factor == 1) return sample_peak(x, count);
    return scalar_range(x, 0, count, factor);
}

float true_peak_of(const float* x, std::size_t count, int factor) {
    if (factor == 1) return sample_peak(x, count);
#if defined(LOUDWISE_AVX2_DISPATCH)
    if (has_avx2()) return avx2_peak(x, count, factor);
#endif
#if defined(LOUDWISE_X86)
    return sse2_peak(x, count, factor);
#else
    return scalar_range(x, 0, count, factor);
#endif
}

const char* true_peak_path() {
#if defined(LOUDWISE_AVX2_DISPATCH)
    if (has_avx2()) return "avx2";
#endif
#if defined(LOUDWISE_X86)
    return "sse2";
#else
    return "scalar";
#endif
}

}  // namespace loudwise::meter
