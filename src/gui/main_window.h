#pragma once
// The main window: one file at a time, analysed, normalised or previewed. It owns its controls
// (main_controls.h), its job (window_job.h), its preview (playback.h), the activity states of its
// controls (activity.h), its target fields and its remembered state, and it opens the batch window
// and the dialogs, which tell it what they need through signals. Its close control leaves the
// application the same way as the exit item.

#include "core/jobs/job.h"
#include "gui/activity.h"
#include "gui/completion.h"
#include "gui/graph/loudness_graph.h"
#include "gui/main_controls.h"
#include "gui/playback.h"
#include "gui/remembered_state.h"
#include "gui/target_fields.h"
#include "gui/window_job.h"

#include <QMainWindow>
#include <QPointer>

namespace loudwise::jobs {
class JobRunner;
}
namespace loudwise::settings {
class Config;
}

namespace loudwise::gui {
class LoudnessGraphWindow;
}

namespace loudwise::gui {

class BatchWindow;

// The window title: app_title, " v", the version.
QString window_title();

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window with every control (texts are catalogue lookups at this moment). `config`
    // and `runner` must outlive it; the batch window and the dialogs it opens get them from here.
    MainWindow(settings::Config& config, jobs::JobRunner& runner);
    // Keeps the remembered state, ends a running job and waits for it, stops a preview.
    ~MainWindow() override;

    MainControls& controls() { return c_; }
    const MainControls& controls() const { return c_; }
    Activity& activity() { return activity_; }
    WindowJob& job() { return job_; }
    Preview& preview() { return preview_; }
    TargetFields& targets() { return targets_; }

    // The menu bar: built and installed the first time, afterwards its menus and items take the
    // current catalogue texts in place (nothing is destroyed, so an item may switch the language).
    void build_menu_bar();

    // The source file.
    void browse_file();
    QString source_file();
    void set_source_file(const QString& path);
    // Play follows the file field while nothing plays or runs: enabled exactly when it names a file.
    void update_play_button();
    // Files dropped on the window: one file goes into the file field; several, or a folder, to the
    // batch window.
    void take_dropped_files(const QStringList& files);

    // The preview: Play starts one of the file in the file field (an empty field does nothing at
    // all); Stop ends a running one and does nothing when none is recorded.
    void play_audio();
    void stop_audio();
    // A preview of `file` from `seconds` (a click on the loudness graph); nothing while the
    // window's own job runs, as Play then waits too.
    void play_from(const QString& file, double seconds);

    // Analyze: checks the file field, switches to the analysing state, shows the start line and
    // starts the job.
    void analyze_audio();
    // Start: checks the file and the targets, asks before an existing output is replaced, switches
    // to the normalising state, shows the start message and starts the job.
    void start_normalization();
    // Cancel: ends the running job's child, or says that there is none.
    void cancel_normalization();

    // The File menu's exit item: stops a preview, then closes the window.
    void exit_program();
    // Asked before the application is left: true when no job runs or the user agrees to end it.
    bool confirm_leaving();
    // Ends the running job's child (if any, and any child it starts from now on) and waits for the
    // worker threads. Used when leaving the application.
    void end_running_job_and_wait();
    // A request from outside to end the program (SIGTERM, SIGINT, SIGHUP): like leaving without the
    // question. The running job's child ends, its temporary file goes, an old output stays; then the
    // event loops end and the program shuts down as usual.
    void leave_after_signal(int signal);

    // The remembered state read into the controls (start-up), and written from them.
    void restore_remembered_state();
    void save_remembered_state();

    // "main": this window; "options": the open Options dialog; anything else: title and menu bar only.
    void apply_language(const QString& dialog_type);
    // The live language switch of the Options dialog's language list. Writes nothing to options.ini.
    void update_language_selection(const QString& language_code);

    // Builds the Options dialog, runs it modally and returns when it has been closed.
    void show_options_dialog();
    // While the Options dialog is open it is registered here, so "options" re-labelling reaches it.
    void register_options_dialog(QWidget* dialog);
    void unregister_options_dialog(QWidget* dialog);
    QWidget* open_options_dialog() const { return options_dialog_; }

    // Shows the About dialog modally; when it has closed, re-labels the window title and the menu bar.
    void show_info_box();

    // The picture of the last job that measured a curve: "Loudness graph" is shown beside "Open
    // folder", and the graph's window takes the picture (and opens by itself when it was open the
    // last time, in this run or the one before).
    void show_loudness_graph(gui::GraphData data, const QString& file);
    // Opens the graph's window (made once) with the last picture, and remembers that it is open.
    void open_graph_window();
    gui::LoudnessGraphWindow* graph_window() const;

    // Opens the batch window (made once, then shown and raised again) and adds `paths` to it.
    BatchWindow* open_batch_window(const QStringList& paths = {});
    // The batch window if one has been made, else nullptr.
    BatchWindow* batch_window() const;

signals:
    // The window's job started (true) or ended (false): the batch window's start buttons follow.
    void job_running_changed(bool running);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A file dropped anywhere on the window goes into the file field.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connect_controls();
    // Stops a preview and takes the file field's path for a job of `kind`: empty, after a box, when
    // the field is empty (the box's keys are the job's) or the file cannot be given to the tool.
    QString job_input(jobs::JobKind kind);
    // The job's report turned into the window's completion.
    void _update_gui_on_analysis_completion(const jobs::JobReport& report);
    void update_gui_on_completion(const jobs::JobReport& report);
    // The picture of a finished job's curves, with the targets it ran with (or chosen then).
    void show_report_curves(const jobs::JobReport& report, const std::optional<LoudnessTargets>& targets);
    // Switches to the normalising state, shows the start message and starts the job of `request`.
    void run_normalization(jobs::JobRequest request);
    // Scrolls the content (on a screen too small for it) to the job's buttons and its lines.
    void bring_job_into_view();
    void report_completion(const Completion& completion);
    // Shows the graph's window; `activate`: it takes the focus too.
    void show_graph_window(bool activate);
    // Starts a preview of `file`; false after an error box.
    bool start_preview(const QString& file, std::optional<double> start_seconds);

    settings::Config& config_;
    jobs::JobRunner& runner_;
    MainControls c_;
    WindowJob job_;
    Preview preview_;
    Activity activity_;
    TargetFields targets_;
    RememberedState remembered_;
    QPointer<BatchWindow> batch_;
    QPointer<gui::LoudnessGraphWindow> graph_window_;
    std::optional<gui::GraphData> graph_data_;
    QString graph_file_;
    QPointer<QWidget> options_dialog_;
    // The last normalisation started, to run it again with two passes when the one pass missed.
    std::optional<jobs::JobRequest> last_normalization_;
    // Cleared by a request from outside to end the program: leaving then asks nothing.
    bool asks_before_leaving_ = true;
};

}  // namespace loudwise::gui
