#pragma once
// The batch window: many files at once, added by choosers or dropped, with their numbers before
// and after. A window of its own beside the window that opens it (not modal); its jobs run on the
// runner it is given. While a batch runs the main window's Analyze and Start wait (it tells so by
// batch_running_changed), as the batch's start buttons wait while the main window's job runs (the
// main window tells so by set_main_job_running).

#include "core/batch/batch_run.h"
#include "core/batch/batch_table_model.h"
#include "gui/target_fields.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

namespace loudwise::settings {
class Config;
}
namespace loudwise::gui {
class LoudnessGraphPanel;
}

namespace loudwise::gui {

// The named controls of the batch window (each also carries its name as objectName).
struct BatchControls {
    QGroupBox* files_group = nullptr;
    QTableView* table = nullptr;
    QPushButton* add_files_button = nullptr;
    QPushButton* add_folder_button = nullptr;
    QCheckBox* subfolders_check = nullptr;
    QPushButton* remove_button = nullptr;
    QPushButton* clear_button = nullptr;
    QLabel* added_label = nullptr;

    QGroupBox* settings_group = nullptr;
    QLabel* lufs_preset_label = nullptr;
    QComboBox* lufs_preset_combobox = nullptr;
    QLabel* lufs_label = nullptr;
    QLineEdit* lufs_input = nullptr;
    QLabel* true_peak_preset_label = nullptr;
    QComboBox* true_peak_preset_combobox = nullptr;
    QLabel* true_peak_label = nullptr;
    QLineEdit* true_peak_input = nullptr;
    QLabel* format_label = nullptr;
    QComboBox* format_combobox = nullptr;
    QLabel* existing_label = nullptr;
    QComboBox* existing_combobox = nullptr;
    QLabel* jobs_label = nullptr;
    QSpinBox* jobs_spinbox = nullptr;
    QCheckBox* album_check = nullptr;
    QCheckBox* two_pass_check = nullptr;
    QCheckBox* verify_check = nullptr;
    QCheckBox* force_tags_check = nullptr;  // tagging: write again where tags for the reference are there

    QProgressBar* progressbar = nullptr;
    QLabel* progress_label = nullptr;
    QLabel* album_label = nullptr;

    QGroupBox* details_group = nullptr;
    QPlainTextEdit* details_field = nullptr;
    gui::LoudnessGraphPanel* graph_panel = nullptr;  // the selected row's loudness graph

    QPushButton* analyze_button = nullptr;
    QPushButton* normalize_button = nullptr;
    QPushButton* tag_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* open_folder_button = nullptr;
    QPushButton* export_button = nullptr;
};

// The entries of the existing-outputs list, in order.
enum ExistingChoice { EXISTING_ASK, EXISTING_REPLACE, EXISTING_SKIP };

class BatchWindow final : public QWidget {
    Q_OBJECT
public:
    // `config` gives the tool folder, the log settings and the normalisation defaults; both must
    // outlive the window.
    BatchWindow(QWidget* parent, const settings::Config& config, jobs::JobRunner& runner);

    // Files are added (duplicates once), folders scanned for their audio files (with subfolders
    // when the check box says so). Nothing is added while a batch runs.
    void add_paths(const QStringList& paths);

    void add_files();       // Add files…
    void add_folder();      // Add folder…
    void remove_selected(); // Remove
    void clear_list();      // Clear
    void analyze_all();
    void normalize_all();
    void tag_all();  // Write loudness tags
    void cancel_batch();
    void open_output_folder();
    void export_results();

    void relabel();
    // Opened for the first time: the main window's targets (its custom values too) and format.
    void take_over(const TargetSelection& targets, const QString& lufs_text, const QString& true_peak_text,
                   const QString& format_name);
    // The preset choices in terms that survive a change of language, and selecting them again.
    TargetSelection target_selection() const;
    void select_targets(const TargetSelection& selection);
    // Enables and disables the controls for what runs now (here and in the main window).
    void refresh_controls();
    // The main window's job started or ended: the batch's start buttons follow.
    void set_main_job_running(bool running);

    const BatchControls& controls() const { return c_; }
    batch::BatchTableModel& model() { return model_; }
    batch::BatchRun& run() { return run_; }
    QSortFilterProxyModel* sorted() const { return sorted_; }

signals:
    // A batch has started (true) or ended (false): the main window's Analyze and Start follow.
    void batch_running_changed(bool running);
    // A click on the details' picture: the main window's preview plays `file` from `seconds`.
    void play_requested(const QString& file, double seconds);
    // Ctrl+Q: leave the application as the main window's exit item does.
    void quit_requested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void start(batch::BatchMode mode);
    // Shows the custom-value fields of a custom choice; `reset` puts the defaults in (the user chose
    // the custom entry), otherwise a field keeps what it holds.
    void update_custom_fields(bool reset = true);
    void update_progress();
    void update_details();
    QList<quint64> selected_ids() const;
    // The folder of the row in focus (else the first row): its output's, or its input's.
    QString output_folder() const;
    // On a screen too small for the window: the settings and the buttons below one another
    // (arrange_for), then the list's and the details' least heights lowered.
    void shrink_panes_to(QSize room);
    // For a window `width` wide: the settings in two columns and each row of buttons in one row
    // where they fit, else in one column and in shorter rows, so the content never needs
    // sideways scrolling.
    void arrange_for(int width);
    void place_settings(bool one_column);
    void place_file_buttons(int per_row);
    void place_buttons(int per_row);
    // The columns as wide as their texts (the status as its widest), within the list's width: the
    // names give way first, then whole columns in turn (the details show their values); the
    // message takes the rest.
    void fit_columns();

    const settings::Config& config_;
    batch::BatchTableModel model_;
    batch::BatchRun run_;
    QSortFilterProxyModel* sorted_ = nullptr;
    // The curves the details' picture shows, so a row's progress does not draw it anew.
    std::shared_ptr<const curve::CurveSet> shown_curves_;
    BatchControls c_;
    batch::AddResult last_added_;
    bool has_added_ = false;
    bool main_job_running_ = false;
    int fitted_ended_ = -1;  // the rows ended when the columns were last fitted
    QWidget* content_ = nullptr;  // what the window's scroll area holds
    QGridLayout* files_layout_ = nullptr;
    QGridLayout* settings_layout_ = nullptr;
    QGridLayout* buttons_layout_ = nullptr;
    // How the settings and the buttons are placed now (0: not yet).
    int settings_columns_ = 0;
    int file_buttons_per_row_ = 0;
    int buttons_per_row_ = 0;
    QList<bool> hidden_columns_;  // the columns that made way for the others (fit_columns)
};

}  // namespace loudwise::gui
