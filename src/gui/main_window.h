#pragma once
// Building the main window, its menu bar and its controls.

#include "gui/post_to_gui.h"

#include <QMainWindow>

class QMenuBar;

namespace loudwise::app {

// The main window: its close control leaves the application the same way as the exit item.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Creates the window with every control (texts are catalogue lookups at this moment) and records it in app().
MainWindow* create_main_window();
// A new menu bar with the current catalogue texts, installed in place of the previous one.
void build_menu_bar();
// The window title: app_title, " v", the version.
QString window_title();
// The File menu's exit item: stops a preview, then closes the window.
void exit_program();

}  // namespace loudwise::app
