#pragma once
// Which instructions the meter's filters run on: AVX2 with fused multiply-add where the processor
// has them, SSE2 on any other x86-64, plain C++ elsewhere. Every path gives the same results but
// for the rounding of a float; tests run each one this build and processor offer.

#include <vector>

namespace loudwise::meter {

enum class FilterPath { Plain, Sse2, Avx2 };

// The paths available here, the plain one first and the one the meter takes last.
std::vector<FilterPath> filter_paths();
FilterPath best_filter_path();
const char* filter_path_name(FilterPath path);  // "plain", "sse2", "avx2"

}  // namespace loudwise::meter
