#include "loudness/playback.h"

namespace loudwise::loudness {

void browse_file() {}
void play_audio() {}
void stop_audio() {}

}  // namespace loudwise::loudness
