#pragma once
// Start-up and shutdown of the application.

#include <memory>

class QPalette;
class QWidget;

namespace loudwise::gui {

class MainWindow;

// Settings, main window, catalogue, re-labelling, field states and menu bar, in that order.
// Needs a QApplication. The window is shown but the event loop is not run.
std::unique_ptr<MainWindow> start_up();

// Destroys the main window once the event loop has finished: what still runs ends (children and
// worker threads) and the remembered state is kept.
void shut_down(std::unique_ptr<MainWindow> window);

// Says once, in English, that lang/en_US.json is missing or invalid (on standard error, and in a
// box owned by `window` once the event loop runs). Does nothing when the file is fine.
void announce_catalogue_problem(QWidget* window);

// The program: start-up, the event loop, shutdown. Returns the exit code.
int run_application(int argc, char** argv);

// The application-wide look: Fusion style, one light palette (the same under a dark desktop theme)
// and the default font.
void apply_application_look();
QPalette light_palette();

}  // namespace loudwise::gui
