#include "core/meter/k_weighting.h"

#include <cmath>
#include <numbers>

#if defined(__x86_64__) || defined(_M_X64)
#define LOUDWISE_X86 1
#include <emmintrin.h>
#include <immintrin.h>
#endif
#if defined(LOUDWISE_X86) && (defined(__GNUC__) || defined(__clang__))
#define LOUDWISE_FMA_DISPATCH 1
#endif

namespace loudwise::meter {

namespace {

// The analogue prototypes of the two stages, as fitted to the standard's 48 kHz table.
constexpr double SHELF_HZ = 1681.974450955533;
constexpr double SHELF_GAIN_DB = 3.999843853973347;
constexpr double SHELF_Q = 0.7071752369554196;
constexpr double SHELF_BAND_EXPONENT = 0.4996667741545416;  // the gain at the shelf's middle, as a power of its top
constexpr double HIGH_PASS_HZ = 38.13547087602444;
constexpr double HIGH_PASS_Q = 0.5003270373238773;

// Direct form I: the part of each output that the feedback of the one before does not touch is
// ready early, so each sample waits for one multiply-add only.
void scalar_energy(const KFilter& f, KWeighting::State& s, const float* x, std::size_t frames, int channels,
                   double* energy) {
    const Biquad a = f.shelf, h = f.high_pass;
    for (int c = 0; c < channels; ++c) {
        double x1 = s.x1[c], x2 = s.x2[c], y1 = s.y1[c], y2 = s.y2[c], z1 = s.z1[c], z2 = s.z2[c], sum = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double in = x[i * std::size_t(channels) + std::size_t(c)];
            const double y = (a.b0 * in + a.b1 * x1 + a.b2 * x2 - a.a2 * y2) - a.a1 * y1;
            const double z = (y - 2.0 * y1 + y2 - h.a2 * z2) - h.a1 * z1;
            sum += z * z;
            x2 = x1, x1 = in, y2 = y1, y1 = y, z2 = z1, z1 = z;
        }
        s.x1[c] = x1, s.x2[c] = x2, s.y1[c] = y1, s.y2[c] = y2, s.z1[c] = z1, s.z2[c] = z2;
        energy[c] = sum;
    }
}

#if defined(LOUDWISE_X86)
// The filter's state and coefficients in vector lanes, both paths alike.
struct Lanes {
    __m128d b0, b1, b2, a1, a2, c1, c2, two;
    __m128d x1, x2, y1, y2, z1, z2, sum;
};

Lanes load_lanes(const KFilter& f, const KWeighting::State& s) {
    return {_mm_set1_pd(f.shelf.b0),     _mm_set1_pd(f.shelf.b1),     _mm_set1_pd(f.shelf.b2),
            _mm_set1_pd(f.shelf.a1),     _mm_set1_pd(f.shelf.a2),     _mm_set1_pd(f.high_pass.a1),
            _mm_set1_pd(f.high_pass.a2), _mm_set1_pd(2.0),            _mm_loadu_pd(s.x1),
            _mm_loadu_pd(s.x2),          _mm_loadu_pd(s.y1),          _mm_loadu_pd(s.y2),
            _mm_loadu_pd(s.z1),          _mm_loadu_pd(s.z2),          _mm_setzero_pd()};
}

void store_lanes(const Lanes& l, KWeighting::State& s, int channels, double* energy) {
    _mm_storeu_pd(s.x1, l.x1), _mm_storeu_pd(s.x2, l.x2), _mm_storeu_pd(s.y1, l.y1), _mm_storeu_pd(s.y2, l.y2);
    _mm_storeu_pd(s.z1, l.z1), _mm_storeu_pd(s.z2, l.z2);
    double sums[2];
    _mm_storeu_pd(sums, l.sum);
    for (int c = 0; c < channels; ++c) energy[c] = sums[c];
}

// A frame's one or two samples as doubles (a single channel leaves the second lane at zero).
__m128d load_frame(const float* x, int channels) {
    if (channels == 1) return _mm_cvtps_pd(_mm_load_ss(x));
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x))));
}

// The two lanes are the pair's channels.
void sse2_energy(const KFilter& f, KWeighting::State& s, const float* x, std::size_t frames, int channels,
                 double* energy) {
    Lanes l = load_lanes(f, s);
    for (std::size_t i = 0; i < frames; ++i) {
        const __m128d in = load_frame(x + i * std::size_t(channels), channels);
        const __m128d early = _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(l.b0, in), _mm_mul_pd(l.b1, l.x1)),
                                                    _mm_mul_pd(l.b2, l.x2)),
                                         _mm_mul_pd(l.a2, l.y2));
        const __m128d y = _mm_sub_pd(early, _mm_mul_pd(l.a1, l.y1));
        const __m128d early_z = _mm_sub_pd(_mm_add_pd(_mm_sub_pd(y, _mm_mul_pd(l.two, l.y1)), l.y2), _mm_mul_pd(l.c2, l.z2));
        const __m128d z = _mm_sub_pd(early_z, _mm_mul_pd(l.c1, l.z1));
        l.sum = _mm_add_pd(l.sum, _mm_mul_pd(z, z));
        l.x2 = l.x1, l.x1 = in, l.y2 = l.y1, l.y1 = y, l.z2 = l.z1, l.z1 = z;
    }
    store_lanes(l, s, channels, energy);
}
#endif

#if defined(LOUDWISE_FMA_DISPATCH)
// The same with fused multiply-add: each sample waits for one of them.
__attribute__((target("avx2,fma"))) void fma_energy(const KFilter& f, KWeighting::State& s, const float* x,
                                                       std::size_t frames, int channels, double* energy) {
    Lanes l = load_lanes(f, s);
    for (std::size_t i = 0; i < frames; ++i) {
        const __m128d in = load_frame(x + i * std::size_t(channels), channels);
        const __m128d early =
            _mm_fnmadd_pd(l.a2, l.y2, _mm_fmadd_pd(l.b2, l.x2, _mm_fmadd_pd(l.b1, l.x1, _mm_mul_pd(l.b0, in))));
        const __m128d y = _mm_fnmadd_pd(l.a1, l.y1, early);
        const __m128d early_z = _mm_fnmadd_pd(l.c2, l.z2, _mm_add_pd(_mm_fnmadd_pd(l.two, l.y1, y), l.y2));
        const __m128d z = _mm_fnmadd_pd(l.c1, l.z1, early_z);
        l.sum = _mm_fmadd_pd(z, z, l.sum);
        l.x2 = l.x1, l.x1 = in, l.y2 = l.y1, l.y1 = y, l.z2 = l.z1, l.z1 = z;
    }
    store_lanes(l, s, channels, energy);
}
#endif

// A stretch of silence after sound leaves a state that decays below what a double holds; flushed
// to zero it costs nothing to carry on (denormal arithmetic is slow).
void flush(double* v) {
    for (int c = 0; c < 2; ++c)
        if (std::abs(v[c]) < 1e-30) v[c] = 0;
}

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

KWeighting::KWeighting(const KFilter& filter, int channels) : f_(filter), channels_(channels == 2 ? 2 : 1) {}

void KWeighting::energy(const float* x, std::size_t frames, double* energy, FilterPath path) {
    switch (path) {
#if defined(LOUDWISE_FMA_DISPATCH)
    case FilterPath::Avx2: fma_energy(f_, s_, x, frames, channels_, energy); break;
#endif
#if defined(LOUDWISE_X86)
    case FilterPath::Sse2: sse2_energy(f_, s_, x, frames, channels_, energy); break;
#endif
    default: scalar_energy(f_, s_, x, frames, channels_, energy); break;
    }
    flush(s_.x1), flush(s_.x2), flush(s_.y1), flush(s_.y2), flush(s_.z1), flush(s_.z2);
}

}  // namespace loudwise::meter
