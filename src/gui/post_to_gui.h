#pragma once
// Running a call on the GUI thread from any thread.

#include <functional>

namespace loudwise::app {

// Posts `call` to the GUI thread, to run after `delay_ms`; dropped when the window has gone.
void post_to_gui(std::function<void()> call, int delay_ms = 0);

}  // namespace loudwise::app
