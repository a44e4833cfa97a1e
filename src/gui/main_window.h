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
    // A file dropped anywhere on the window goes into the file field.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// Creates the window with every control (texts are catalogue lookups at this moment) and records it in app().
MainWindow* create_main_window();
// The menu bar: built and installed the first time, afterwards its menus and items take the
// current catalogue texts in place (nothing is destroyed, so an item may switch the language).
void build_menu_bar();
// The window title: app_title, " v", the version.
QString window_title();
// The File menu's exit item: stops a preview, then closes the window.
void exit_program();

}  // namespace loudwise::app
