#pragma once
// The named controls of the main window and how they are laid out. Building them gives every
// control its place, its first text (a catalogue lookup at that moment) and its first state; what
// the controls do is the window's (main_window.h), which connects them.

#include <QSize>

class QAction;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QWidget;

namespace loudwise::gui {

// Each control also carries its name as objectName.
struct MainControls {
    // The menu bar is built once; a change of language renames its menus and items in place, since
    // the item that opened the Options dialog is still running when the dialog switches the language.
    QMenuBar* menu_bar = nullptr;
    QMenu* menu_file = nullptr;
    QAction* menu_file_options = nullptr;
    QAction* menu_file_batch = nullptr;
    QAction* menu_file_exit = nullptr;
    QMenu* menu_info = nullptr;
    QAction* menu_info_about = nullptr;
    QAction* menu_info_updates = nullptr;

    QWidget* content_frame = nullptr;
    QGridLayout* content_grid = nullptr;
    QGroupBox* file_frame_group = nullptr;
    QGroupBox* loudness_settings_frame_group = nullptr;
    QGridLayout* loudness_grid = nullptr;
    QGroupBox* output_format_frame_group = nullptr;
    QGroupBox* process_information_frame_group = nullptr;
    QFrame* separator_line_1 = nullptr;
    QFrame* separator_line_2 = nullptr;
    QFrame* separator_line_3 = nullptr;
    QWidget* buttons_frame = nullptr;

    QLabel* file_label = nullptr;
    QLineEdit* file_input = nullptr;
    QPushButton* browse_button = nullptr;
    QPushButton* play_button = nullptr;
    QPushButton* stop_button = nullptr;

    QLabel* lufs_preset_label = nullptr;
    QComboBox* lufs_preset_combobox = nullptr;  // its current text is the chosen LUFS preset
    QLabel* true_peak_preset_label = nullptr;
    QComboBox* true_peak_preset_combobox = nullptr;  // its current text is the chosen true-peak preset
    QLabel* lufs_label = nullptr;
    QLineEdit* lufs_input = nullptr;
    QLabel* true_peak_label = nullptr;
    QLineEdit* true_peak_input = nullptr;

    QLabel* output_format_label = nullptr;
    QComboBox* output_format_combobox = nullptr;  // its current text is the chosen format

    QPushButton* analyze_button = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QProgressBar* progressbar = nullptr;
    QLabel* progress_label = nullptr;  // fraction done and time left, beside the bar
    QPushButton* open_folder_button = nullptr;  // shown after a normalisation has written its file
    QPushButton* show_graph_button = nullptr;   // shown after a job measured a loudness curve: its window
    QPlainTextEdit* process_info_field = nullptr;
    QScrollBar* scrollbar = nullptr;
};

// The menu bar with its menus and items, installed on `window`; their texts come with relabel_menu_bar.
void build_menu_bar(QMainWindow* window, MainControls& c);
// Menu texts carry their mnemonic ("&File"); shortcuts are the same in every language.
void relabel_menu_bar(MainControls& c);

// The content of `window` (below its menu bar): every group and control in its place and first state.
void build_content(QMainWindow* window, MainControls& c);

// The texts of the main window's controls from the current catalogue, with the names that assistive
// tools read. The preset lists and the custom-value fields are the target fields' (target_fields.h).
void relabel_main_controls(MainControls& c);

// A screen too small for the window takes the height from the panel (keeping a few lines of it);
// everything above it keeps its size. One too narrow takes the side margins down to a few pixels.
// `room` is the largest inner size the window may take.
void panel_gives_way(const MainControls& c, QSize room);

}  // namespace loudwise::gui
