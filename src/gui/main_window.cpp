#include "gui/main_window.h"

#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/jobs/report_curves.h"
#include "core/jobs/runner.h"
#include "core/jobs/workers.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/output_formats.h"
#include "core/loudness/presets.h"
#include "core/settings/config.h"
#include "core/tools/tools.h"
#include "gui/batch/batch_window.h"
#include "gui/desktop.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/file_field.h"
#include "gui/graph/graph_window.h"
#include "gui/geometry.h"
#include "gui/qt_translations.h"
#include "gui/screen_fit.h"
#include "gui/style.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

namespace loudwise::gui {

using i18n::get_text;
using jobs::JobKind;
using jobs::JobStatus;

QString window_title() { return get_text(QStringLiteral("app_title")) + QStringLiteral(" v") + build::VERSION; }

MainWindow::MainWindow(settings::Config& config, jobs::JobRunner& runner)
    : config_(config),
      runner_(runner),
      job_(runner),
      preview_(this),
      activity_(this, c_, job_, preview_),
      targets_(c_),
      remembered_(config, c_, targets_) {
    setObjectName(QStringLiteral("window"));
    setWindowTitle(window_title());

    const QSize screen = gui::desktop().screen_size();
    resize(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
    move(centred_origin(0, 0, screen.width(), screen.height(), MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT));
    // Where that does not fit the usable part of the screen, the window is moved and shrunk onto it.
    keep_on_screen(this, gui::usable_area(), [this](QSize room) { panel_gives_way(c_, room); });
    setAcceptDrops(true);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(background_color));
    setPalette(palette);

    build_menu_bar();
    build_content(this, c_);
    connect_controls();
    // While a job runs, content that grows (its progress, its result) keeps the panel in view.
    if (auto* scroll = qobject_cast<QScrollArea*>(centralWidget())) {
        QScrollBar* bar = scroll->verticalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int end) {
            if (job_.running()) bar->setValue(end);
        });
    }
}

MainWindow::~MainWindow() {
    remembered_.save();
    end_running_job_and_wait();
    stop_audio();
    // The controls and the batch window call into this window and its parts (a field that loses
    // the focus as the window goes finishes its editing): they go while the window is still whole.
    delete batch_.data();
    delete graph_window_.data();
    delete centralWidget();
}

void MainWindow::build_menu_bar() {
    if (c_.menu_bar) {
        relabel_menu_bar(c_);
        return;
    }
    gui::build_menu_bar(this, c_);
    connect(c_.menu_file_options, &QAction::triggered, this, [this] { show_options_dialog(); });
    connect(c_.menu_file_batch, &QAction::triggered, this, [this] { open_batch_window(); });
    connect(c_.menu_file_exit, &QAction::triggered, this, [this] { exit_program(); });
    connect(c_.menu_info_about, &QAction::triggered, this, [this] { show_info_box(); });
    connect(c_.menu_info_updates, &QAction::triggered, this, [] { gui::check_for_updates(); });
}

void MainWindow::connect_controls() {
    connect(c_.file_input, &QLineEdit::editingFinished, this, [this] { source_file(); });
    connect(c_.file_input, &QLineEdit::textChanged, this, [this] { update_play_button(); });
    connect(c_.browse_button, &QPushButton::clicked, this, [this] { browse_file(); });
    connect(c_.play_button, &QPushButton::clicked, this, [this] { play_audio(); });
    connect(c_.stop_button, &QPushButton::clicked, this, [this] { stop_audio(); });

    connect(c_.lufs_preset_combobox, &QComboBox::activated, this, [this] {
        targets_.update_lufs_entry_state();
        remembered_.save();
    });
    connect(c_.true_peak_preset_combobox, &QComboBox::activated, this, [this] {
        targets_.update_true_peak_entry_state();
        remembered_.save();
    });
    connect(c_.lufs_input, &QLineEdit::editingFinished, this, [this] { remembered_.save(); });
    connect(c_.true_peak_input, &QLineEdit::editingFinished, this, [this] { remembered_.save(); });
    connect(c_.output_format_combobox, &QComboBox::activated, this, [this] { remembered_.save(); });

    connect(c_.analyze_button, &QPushButton::clicked, this, [this] { analyze_audio(); });
    connect(c_.start_button, &QPushButton::clicked, this, [this] { start_normalization(); });
    connect(c_.cancel_button, &QPushButton::clicked, this, [this] { cancel_normalization(); });
    connect(c_.show_graph_button, &QPushButton::clicked, this, [this] { open_graph_window(); });
    connect(c_.open_folder_button, &QPushButton::clicked, this, [this] {
        const QString output = job_.last_output_file;
        if (!output.isEmpty()) gui::show_folder(this, QFileInfo(output).absolutePath());
    });

    // Browse by keyboard; the shortcut acts only while Browse itself may be clicked.
    auto* browse_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    browse_shortcut->setObjectName(QStringLiteral("browse_shortcut"));
    connect(browse_shortcut, &QShortcut::activated, this, [this] { c_.browse_button->click(); });

    connect(&job_, &WindowJob::lines_arrived, this, [this](const QStringList& lines) {
        activity_.update_process_info_lines(lines);
    });
    connect(&job_, &WindowJob::progress_changed, this, [this](double fraction) { activity_.show_job_progress(fraction); });
    connect(&job_, &WindowJob::running_changed, this, &MainWindow::job_running_changed);
    connect(&preview_, &Preview::reset_due, this, [this] { activity_._reset_playback_buttons(); });
    connect(&preview_, &Preview::playback_failed, this, [this](const QString& reason) {
        gui::desktop().show_error(this, get_text(QStringLiteral("play_failed_title")),
                                  get_text(QStringLiteral("play_failed_message"), {{QStringLiteral("reason"), reason}}));
    });
}

// --- the source file ---

void MainWindow::browse_file() {
    stop_audio();
    const QString chosen =
        gui::desktop().choose_open_file(this, get_text(QStringLiteral("file_dialog_title")), file_dialog_filters(),
                                             FILE_DIALOG_DEFAULT_SUFFIX, remembered_.browse_folder());
    if (chosen.isEmpty()) return;  // cancelled
    c_.file_input->setText(QDir::toNativeSeparators(chosen));
    c_.play_button->setEnabled(true);
    c_.stop_button->setEnabled(false);
    remembered_.remember_browse_folder(QFileInfo(chosen).absolutePath());
}

QString MainWindow::source_file() { return gui::source_file(c_.file_input); }

void MainWindow::set_source_file(const QString& path) { gui::set_source_file(c_.file_input, path); }

void MainWindow::update_play_button() {
    if (preview_.playback_process() || job_.running()) return;
    c_.play_button->setEnabled(file_field_holds_file(c_.file_input));
}

void MainWindow::take_dropped_files(const QStringList& files) {
    // One file is the source file; several, or a folder, are a batch for the batch window.
    if (files.size() == 1 && QFileInfo(files.first()).isFile())
        set_source_file(files.first());
    else if (!files.isEmpty())
        open_batch_window(files);
}

// --- the preview ---

void MainWindow::play_audio() {
    const QString file = source_file();
    if (file.isEmpty()) return;
    if (start_preview(file, std::nullopt)) activity_.enter_playing_state();
}

void MainWindow::play_from(const QString& file, double seconds) {
    if (file.isEmpty() || job_.running()) return;
    if (start_preview(file, seconds)) activity_.enter_playing_state();
}

bool MainWindow::start_preview(const QString& file, std::optional<double> start_seconds) {
    stop_audio();
    const QString tool = tools::tool_path(tools::Tool::Ffplay, config_.ffmpeg_path());
    if (!tools::tool_exists(tool)) {
        gui::desktop().show_error(this, get_text(QStringLiteral("play_error_ffplay_not_found_title")),
                                       get_text(QStringLiteral("play_error_ffplay_not_found_message")));
        return false;
    }
    QString error;
    if (!preview_.start(tool, file, &error, start_seconds)) {
        gui::desktop().show_error(this, PLAYBACK_ERROR_TITLE, PLAYBACK_ERROR_TEXT_PREFIX + error);
        return false;
    }
    return true;
}

void MainWindow::stop_audio() { preview_.stop(); }

// --- the jobs ---

QString MainWindow::job_input(JobKind kind) {
    stop_audio();
    const QString file = source_file();
    if (file.isEmpty()) {
        const QString prefix = process_type_prefix(kind);
        gui::desktop().show_error(this, get_text(prefix + QStringLiteral("_no_file_error_title")),
                                       get_text(prefix + QStringLiteral("_no_file_error_message")));
        return {};
    }
    return source_file_usable(file, this) ? file : QString();
}

void MainWindow::analyze_audio() {
    if (activity_.batch_running()) return;  // a batch holds the tool until it has ended
    const QString file = job_input(JobKind::Analysis);
    if (file.isEmpty()) return;
    activity_.enter_analysing_state();
    bring_job_into_view();
    activity_.update_process_info(jobs::analysis_start_message(loudness::base_name(file)));
    // The picture's target line: the targets chosen now, if they can be read without a box.
    const std::optional<LoudnessTargets> targets = targets_.chosen_targets();
    job_.start(window_request(JobKind::Analysis, file, config_), [this, targets](const jobs::JobReport& report) {
        _update_gui_on_analysis_completion(report);
        bring_job_into_view();
        if (report.status == JobStatus::Success) show_report_curves(report, targets);
    });
}

void MainWindow::start_normalization() {
    if (activity_.batch_running()) return;  // a batch holds the tool until it has ended
    const QString input = job_input(JobKind::Normalization);
    if (input.isEmpty()) return;
    const auto targets = targets_.resolve_loudness_targets(this);
    if (!targets) return;
    // The format box is filled from the format table, so its choice is always found.
    const loudness::OutputFormat* format = loudness::find_output_format(c_.output_format_combobox->currentText());
    if (!format) return;
    const loudness::OutputNames names = loudness::output_names(input, format->extension);
    if (loudness::path_exists(names.output_file)) {
        const QString output_name = loudness::base_name(names.output_file);
        gui::desktop().tone(1500, 500);
        const bool replace = gui::desktop().ask_yes_no(
            this, get_text(QStringLiteral("normalization_overwrite_confirmation_title")),
            get_text(QStringLiteral("normalization_overwrite_confirmation_message"),
                     {{QStringLiteral("output_filename"), output_name}}));
        if (!replace) {
            // The panel must not go on showing an earlier run's completion as if it were this one.
            activity_.clear_process_info();
            activity_.update_process_info(get_text(QStringLiteral("normalization_overwrite_declined_message"),
                                                   {{QStringLiteral("output_filename"), output_name}}));
            return;
        }
    }
    jobs::JobRequest request = window_request(JobKind::Normalization, input, config_);
    request.target_lufs = targets->lufs;
    request.target_true_peak = targets->true_peak;
    request.format_name = format->name;
    request.lufs_preset_name = c_.lufs_preset_combobox->currentText();
    request.true_peak_preset_name = c_.true_peak_preset_combobox->currentText();
    request.gain_mode = config_.two_pass_enabled() ? jobs::GainMode::TwoPass : jobs::GainMode::Dynamic;
    request.verify_output = config_.verify_output_enabled();
    run_normalization(std::move(request));
}

void MainWindow::run_normalization(jobs::JobRequest request) {
    activity_.enter_normalising_state();
    bring_job_into_view();
    const QString start_message = jobs::normalization_start_message(request, loudness::base_name(request.input));
    for (const QString& piece : start_message.split(QLatin1Char('\n'))) activity_.update_process_info(piece);
    last_normalization_ = request;
    const std::optional<LoudnessTargets> targets = LoudnessTargets{request.target_lufs, request.target_true_peak};
    job_.start(std::move(request), [this, targets](const jobs::JobReport& report) {
        update_gui_on_completion(report);
        bring_job_into_view();
        if (report.status == JobStatus::Success) show_report_curves(report, targets);
    });
}

void MainWindow::bring_job_into_view() {
    // On a small or scaled screen the content scrolls, and the panel, which comes last, lies below
    // the fold: at the end, the job's buttons and its lines are both in view.
    if (auto* scroll = qobject_cast<QScrollArea*>(centralWidget()))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

void MainWindow::cancel_normalization() {
    const std::optional<JobKind> kind = job_.kind();
    if (job_.cancel()) {
        activity_.update_process_info(get_text(kind == JobKind::Analysis
                                                   ? QStringLiteral("analysis_cancel_process_message")
                                                   : QStringLiteral("normalization_cancel_process_message")));
    } else {
        gui::desktop().show_info(this, get_text(QStringLiteral("normalization_cancel_title")),
                                      get_text(QStringLiteral("normalization_no_process_cancel_message")));
    }
}

void MainWindow::report_completion(const Completion& completion) {
    activity_._update_gui_after_process(completion.status, completion.process_type, completion.message_text,
                                        completion.error_message, completion.details);
}

void MainWindow::_update_gui_on_analysis_completion(const jobs::JobReport& report) {
    report_completion(analysis_completion(report));
}

void MainWindow::update_gui_on_completion(const jobs::JobReport& report) {
    const Completion completion = normalization_completion(report);
    if (report.status == JobStatus::Success)
        job_.last_output_file = QDir::toNativeSeparators(QFileInfo(report.output_file).absoluteFilePath());
    report_completion(completion);
    if (report.status != JobStatus::Success) return;
    c_.open_folder_button->show();
    if (!report.output_off_target) return;
    // The written file is kept; the box says plainly that it missed, and where the one-pass method
    // missed it offers two passes, which replace that file.
    const QString title = get_text(QStringLiteral("normalization_verify_warning_title"));
    if (!report.two_pass_suggested || !last_normalization_) {
        gui::desktop().show_warning(this, title, report.off_target_message);
        return;
    }
    const bool again = gui::desktop().ask_yes_no(
        this, title, report.off_target_message + QStringLiteral("\n\n") + get_text(QStringLiteral("normalization_two_pass_offer_message")));
    if (!again || job_.running() || activity_.batch_running()) return;
    jobs::JobRequest request = *last_normalization_;
    request.gain_mode = jobs::GainMode::TwoPass;
    run_normalization(std::move(request));
}

// --- leaving ---

void MainWindow::exit_program() { close(); }

bool MainWindow::confirm_leaving() {
    const bool batch_runs = activity_.batch_running();
    if (!job_.running() && !batch_runs) return true;
    const bool leave = gui::desktop().ask_yes_no(this, get_text(QStringLiteral("app_exit_running_job_title")),
                                                      get_text(QStringLiteral("app_exit_running_job_message")));
    // A batch starts no further file once the user has agreed to leave.
    if (leave && batch_) batch_->cancel_batch();
    return leave;
}

void MainWindow::end_running_job_and_wait() { job_.end_and_wait(); }

void MainWindow::leave_after_signal(int signal) {
    (void)signal;
    asks_before_leaving_ = false;
    end_running_job_and_wait();
    stop_audio();
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (asks_before_leaving_ && !confirm_leaving()) {
        event->ignore();
        return;
    }
    stop_audio();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_files(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!dropped_files(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = dropped_files(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    take_dropped_files(files);
}

void MainWindow::restore_remembered_state() { remembered_.restore(); }

void MainWindow::save_remembered_state() { remembered_.save(); }

// --- the language ---

void MainWindow::apply_language(const QString& dialog_type) {
    setWindowTitle(window_title());
    build_menu_bar();
    if (dialog_type == QLatin1String("options")) {
        if (options_dialog_) gui::relabel_options_dialog(options_dialog_);
    } else if (dialog_type == QLatin1String("main")) {
        relabel_main_controls(c_);
        targets_.relabel();
        if (batch_) batch_->relabel();
        if (graph_window_) graph_window_->relabel();
    }
}

void MainWindow::update_language_selection(const QString& language_code) {
    // The presets are kept by what they stand for, since their names change with the language.
    const TargetSelection selection = targets_.current_target_selection();
    const std::optional<TargetSelection> batch_selection =
        batch_ ? std::optional(batch_->target_selection()) : std::nullopt;
    i18n::current_language() = language_code;
    i18n::load_language(language_code);
    load_qt_translations(language_code);
    apply_language(QStringLiteral("options"));
    apply_language(QStringLiteral("main"));
    targets_.select_targets(selection);
    if (batch_ && batch_selection) batch_->select_targets(*batch_selection);
    targets_.update_lufs_entry_state(CustomText::Keep);
    targets_.update_true_peak_entry_state(CustomText::Keep);
}

// --- the dialogs and the batch window ---

void MainWindow::register_options_dialog(QWidget* dialog) { options_dialog_ = dialog; }

void MainWindow::unregister_options_dialog(QWidget* dialog) {
    if (options_dialog_ == dialog) options_dialog_ = nullptr;
}

void MainWindow::show_options_dialog() {
    if (QWidget* open = options_dialog_) {
        open->raise();
        open->activateWindow();
        return;
    }
    QPointer<gui::OptionsDialog> dialog = new gui::OptionsDialog(this, config_);
    dialog->place_on(this);
    connect(dialog, &gui::OptionsDialog::language_chosen, this,
            [this](const QString& code) { update_language_selection(code); });
    connect(dialog, &gui::OptionsDialog::saved, this, [this] {
        apply_language(QStringLiteral("options"));
        apply_language(QStringLiteral("main"));
    });
    register_options_dialog(dialog);
    // Application-modal: the main window and its menus take no input until the dialog has closed.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->exec();
    unregister_options_dialog(dialog);
    delete dialog.data();
}

void MainWindow::show_info_box() {
    gui::show_info_box(this);
    apply_language(QStringLiteral("info"));
}

BatchWindow* MainWindow::open_batch_window(const QStringList& paths) {
    if (!batch_) {
        batch_ = new BatchWindow(this, config_, runner_);
        // It starts with what this window is set to, and over it (moved onto the screen as it is shown).
        batch_->take_over(targets_.current_target_selection(), c_.lufs_input->text(), c_.true_peak_input->text(),
                          c_.output_format_combobox->currentText());
        const QRect area = frameGeometry();
        batch_->move(centred_origin(area.x(), area.y(), area.width(), area.height(), batch_->width(), batch_->height()));
        connect(batch_, &BatchWindow::quit_requested, this, [this] { exit_program(); });
        batch_->set_main_job_running(job_.running());
        connect(this, &MainWindow::job_running_changed, batch_, &BatchWindow::set_main_job_running);
        connect(batch_, &BatchWindow::batch_running_changed, this,
                [this](bool running) { activity_.set_batch_running(running); });
        connect(batch_, &BatchWindow::play_requested, this,
                [this](const QString& file, double seconds) { play_from(file, seconds); });
    }
    batch_->show();
    batch_->raise();
    batch_->activateWindow();
    if (!paths.isEmpty()) batch_->add_paths(paths);
    return batch_;
}

BatchWindow* MainWindow::batch_window() const { return batch_; }

// --- the loudness graph ---

void MainWindow::show_report_curves(const jobs::JobReport& report, const std::optional<LoudnessTargets>& targets) {
    gui::GraphData data = jobs::report_curves(report);
    if (data.empty()) return;
    if (targets) {
        data.target_lufs = targets->lufs.value;
        data.ceiling_dbtp = targets->true_peak.value;
    }
    show_loudness_graph(std::move(data), report.input);
}

void MainWindow::show_loudness_graph(gui::GraphData data, const QString& file) {
    graph_data_ = std::move(data);
    graph_file_ = file;
    c_.show_graph_button->show();
    if (graph_window_) {
        graph_window_->set_data(*graph_data_, graph_file_);
    } else if (remembered_.graph_window_shown()) {
        // Back as the user left it, but the focus stays here, where the completion gives it.
        show_graph_window(false);
    }
}

void MainWindow::open_graph_window() { show_graph_window(true); }

void MainWindow::show_graph_window(bool activate) {
    if (!graph_data_) return;
    const bool made = !graph_window_;
    if (made) {
        graph_window_ = new gui::LoudnessGraphWindow(this);
        // Over this window, as the batch window opens, and moved onto the screen as it is shown.
        const QRect area = frameGeometry();
        graph_window_->move(centred_origin(area.x(), area.y(), area.width(), area.height(), graph_window_->width(),
                                           graph_window_->height()));
        keep_on_screen(graph_window_, gui::usable_area());
        connect(graph_window_, &gui::LoudnessGraphWindow::closed, this,
                [this] { remembered_.remember_graph_window_shown(false); });
        connect(graph_window_->panel()->graph(), &gui::LoudnessGraph::play_requested, this,
                [this](const QString& file, double seconds) { play_from(file, seconds); });
        graph_window_->set_data(*graph_data_, graph_file_);
    }
    graph_window_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    graph_window_->show();
    if (activate) {
        graph_window_->raise();
        graph_window_->activateWindow();
    }
    remembered_.remember_graph_window_shown(true);
}

gui::LoudnessGraphWindow* MainWindow::graph_window() const { return graph_window_; }

}  // namespace loudwise::gui
