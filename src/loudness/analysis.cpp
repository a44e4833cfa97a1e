#include "loudness/analysis.h"

namespace loudwise::loudness {

void analyze_audio() {}

}  // namespace loudwise::loudness
