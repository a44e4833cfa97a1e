#pragma once
// Start-up and shutdown of the application.

class QPalette;

namespace loudwise::app {

// Settings, main window, catalogue, re-labelling, field states and menu bar, in that order.
// Needs a QApplication. The window is shown but the event loop is not run.
void start_up();

// Ends what still runs once the event loop has finished (children and worker threads) and
// destroys the main window.
void shut_down();

// Says once, in English, that lang/en_US.json is missing or invalid (on standard error, and in a
// box once the event loop runs). Does nothing when the file is fine.
void announce_catalogue_problem();

// The program: start-up, the event loop, shutdown. Returns the exit code.
int run_application(int argc, char** argv);

// The application-wide look: Fusion style, one light palette (the same under a dark desktop theme)
// and the default font.
void apply_application_look();
QPalette light_palette();

}  // namespace loudwise::app
