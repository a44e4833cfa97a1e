#include "core/meter/filter_path.h"

namespace loudwise::meter {

std::vector<FilterPath> filter_paths() {
    std::vector<FilterPath> paths{FilterPath::Plain};
#if defined(__x86_64__) || defined(_M_X64)
    paths.push_back(FilterPath::Sse2);
#if defined(__GNUC__) || defined(__clang__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2) paths.push_back(FilterPath::Avx2);
#endif
#endif
    return paths;
}

FilterPath best_filter_path() {
    static const FilterPath best = filter_paths().back();
    return best;
}

const char* filter_path_name(FilterPath path) {
    switch (path) {
    case FilterPath::Plain: return "plain";
    case FilterPath::Sse2: return "sse2";
    case FilterPath::Avx2: return "avx2";
    }
    return "plain";
}

}  // namespace loudwise::meter
