#pragma once
// Normalisation of the source file into a new file beside it.

namespace loudwise::loudness {

void start_normalization();
void cancel_normalization();

}  // namespace loudwise::loudness
