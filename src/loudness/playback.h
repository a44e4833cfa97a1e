#pragma once
// Choosing the source file and previewing it with ffplay.

namespace loudwise::loudness {

void browse_file();
void play_audio();
// Ends a running preview; does nothing when none is recorded.
void stop_audio();

}  // namespace loudwise::loudness
