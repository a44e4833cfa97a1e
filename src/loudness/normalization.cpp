#include "loudness/normalization.h"

namespace loudwise::loudness {

void start_normalization() {}
void cancel_normalization() {}

}  // namespace loudwise::loudness
