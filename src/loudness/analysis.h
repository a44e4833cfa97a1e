#pragma once
// Loudness analysis of the source file.

namespace loudwise::loudness {

void analyze_audio();

}  // namespace loudwise::loudness
