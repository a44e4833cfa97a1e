#pragma once
// The application-wide state of the window side: the main window with its named controls and the
// settings instance. Reached through app(); created by start-up (or by a test) and kept for the run.

#include "core/build_info.h"
#include "core/jobs/runner.h"
#include "core/settings/config.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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
class QProcess;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QWidget;

namespace loudwise::app {

class PanelFeed;

// The project's version and the date of the commit built (CMakeLists.txt, core/build_info.h).
using build::BUILD_DATE;
using build::VERSION;

inline constexpr int GUI_PADX = 15;
inline constexpr int GUI_PADY = 8;
inline constexpr int GUI_LABEL_PADX = 3;
inline constexpr int GUI_LABEL_PADY = 3;
inline constexpr int GUI_BUTTON_PADX = 5;
inline constexpr int GUI_ENTRY_WIDTH_FILE = 58;
inline constexpr int GUI_ENTRY_WIDTH_LUFS_TP = 10;
inline constexpr int GUI_COMBOBOX_WIDTH_LUFS_PRESET = 28;
inline constexpr int GUI_COMBOBOX_WIDTH_TP_PRESET = 30;
inline constexpr int GUI_PROCESS_INFO_HEIGHT = 6;
inline constexpr int GUI_PROCESS_INFO_WIDTH = 60;
// The panel keeps its latest lines only, each cut to a length that lays out at once; the whole
// text of a tool's output goes to the log and to the details of a message box.
inline constexpr int PANEL_MAX_LINES = 5000;
inline constexpr int PANEL_MAX_LINE_CHARS = 1000;
inline constexpr int MAIN_WINDOW_WIDTH = 890;
inline constexpr int MAIN_WINDOW_HEIGHT = 630;
inline const QString STYLE_THEME_NAME = QStringLiteral("Fusion");
inline const QString PROCESS_INFO_BACKGROUND_COLOR = QStringLiteral("lightgrey");
inline const QString background_color = QStringLiteral("#e0e0e0");
inline const QString separator_color = QStringLiteral("#cccccc");
inline const QString DEFAULT_FONT_FAMILY = QStringLiteral("Helvetica");
inline constexpr int DEFAULT_FONT_SIZE = 9;

// The named controls of the main window (each also carries its name as objectName).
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
    QComboBox* lufs_preset_combobox = nullptr;  // its current text is lufs_preset_var
    QLabel* true_peak_preset_label = nullptr;
    QComboBox* true_peak_preset_combobox = nullptr;  // its current text is true_peak_preset_var
    QLabel* lufs_label = nullptr;
    QLineEdit* lufs_input = nullptr;
    QLabel* true_peak_label = nullptr;
    QLineEdit* true_peak_input = nullptr;

    QLabel* output_format_label = nullptr;
    QComboBox* output_format_combobox = nullptr;  // its current text is output_format_var

    QPushButton* analyze_button = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QProgressBar* progressbar = nullptr;
    QLabel* progress_label = nullptr;  // fraction done and time left, beside the bar
    QPushButton* open_folder_button = nullptr;  // shown after a normalisation has written its file
    QPlainTextEdit* process_info_field = nullptr;
    QScrollBar* scrollbar = nullptr;
};

// What runs besides a preview: at most one analysis or normalisation at a time.
enum class Job { None, Analysis, Normalization };

struct App {
    std::unique_ptr<settings::Config> config;
    QPointer<QMainWindow> window;
    MainControls controls;
    Job running_job = Job::None;
    // A batch of the batch window runs: the window's own jobs wait until it has ended.
    bool batch_running = false;
    // The preview child (playback_process), recorded while a preview plays. GUI thread only.
    QPointer<QProcess> playback_process;
    // Runs the window's jobs (one at a time) and the batch window's (several at once), and owns
    // their children, so leaving ends and joins all of them in one place; running_job_id is the one
    // that runs now (normalization_process: Cancel ends its child), 0 when none.
    jobs::JobRunner runner;
    jobs::JobId running_job_id = 0;
    // The running job's listener, so that Cancel can drop the lines it has not shown yet.
    std::weak_ptr<PanelFeed> running_feed;
    // The button that started the running (or last) job: it gets the focus back when the job ends.
    QPointer<QWidget> job_button;
    // When the running job started, for the time left.
    QElapsedTimer job_clock;
    // The file the last normalisation wrote; "Open folder" shows its folder.
    QString last_output_file;
    // Asked when the user leaves through the exit item or the close control; false keeps the window.
    std::function<bool()> may_leave;
};

App& app();

// The settings instance (built by start-up).
settings::Config& config();

}  // namespace loudwise::app
