#include "gui/batch/batch_window.h"

#include "core/batch/batch_csv.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/loudness/output_formats.h"
#include "core/loudness/presets.h"
#include "core/settings/config.h"
#include "core/tags/tag_values.h"
#include "core/tools/tools.h"
#include "gui/desktop.h"
#include "gui/graph/graph_panel.h"
#include "gui/file_field.h"
#include "gui/relabel.h"
#include "gui/screen_fit.h"
#include "gui/style.h"
#include "gui/target_fields.h"
#include "gui/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace loudwise::gui {

using i18n::get_text;

namespace {

inline constexpr int BATCH_WINDOW_WIDTH = 1340;  // every column of a finished batch, on a 1366-pixel screen
inline constexpr int BATCH_WINDOW_HEIGHT = 760;
// The batch's progress is shown at most this often; a batch of many short files reports far more.
inline constexpr int PROGRESS_REFRESH_MS = 100;
inline constexpr int JOBS_AT_ONCE_MAX = 32;
inline constexpr int COLUMN_FIT_ROWS = 100;
// The details' picture: tall enough to read, short enough to leave the list its rows.
inline constexpr int BATCH_GRAPH_MIN_HEIGHT = 150;
inline constexpr int BATCH_GRAPH_MAX_HEIGHT = 170;
// What the list, the details and their picture keep on a screen too small for the window; below
// that the window's content scrolls.
inline constexpr int TABLE_MIN_LINES = 5;
inline constexpr int TABLE_LEAST_LINES = 4;  // the header, two rows and a scroll bar
inline constexpr int BATCH_GRAPH_LEAST_HEIGHT = 100;  // lower, the labels of its level axis overlap
// A file or output column wider than the list allows gives way down to this many characters (the
// whole name is in its tooltip and the details).
inline constexpr int NAME_COLUMN_LEAST_CHARS = 16;
// The message keeps room for its first words before columns make way (it is whole in the details).
inline constexpr int MESSAGE_COLUMN_LEAST_CHARS = 12;
// The columns that make way in turn when the list is narrower than all its columns even with the
// names at their least: first the output's name (the details show it anyway), then the values a
// glance at the list needs least. The file, its status, its loudness and the message stay.
inline constexpr int COLUMNS_GIVING_WAY[] = {batch::COLUMN_OUTPUT_FILE, batch::COLUMN_DURATION, batch::COLUMN_INPUT_LRA,
                                             batch::COLUMN_OUTPUT_TP,   batch::COLUMN_INPUT_TP,  batch::COLUMN_OUTPUT_I,
                                             batch::COLUMN_GAIN};
// The buttons of a row, as many to a row as fit: all in one, else in rows of equal count.
inline constexpr int BUTTONS_PER_ROW[] = {6, 3, 2, 1};
inline constexpr int FILES_COLUMNS = 7;  // the list spans them, the row of buttons below it too

// A screen reader sees the batch window as what it is, a top-level window with its title (a plain
// widget with the window flag is otherwise told as a filler inside nothing).
QAccessibleInterface* batch_window_accessible(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("loudwise::gui::BatchWindow") || !object || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// The window's content. A text that wraps makes its height depend on its width, and the scroll
// area then asks the content for that height: the least one here (the list and the details at their
// least heights), as without wrapping, so the content scrolls only when even that does not fit.
class BatchContent final : public QWidget {
public:
    using QWidget::QWidget;
    int heightForWidth(int width) const override {
        const int least = layout() ? layout()->totalMinimumHeightForWidth(width) : -1;
        return least >= 0 ? least : QWidget::heightForWidth(width);
    }
};

// Puts `items` into `grid` from `first_row` on, `per_row` to a row; the last item takes the rest of
// its row up to `columns`.
void place_in_rows(QGridLayout* grid, const QList<QWidget*>& items, int first_row, int per_row, int columns) {
    for (QWidget* item : items) grid->removeWidget(item);
    for (int i = 0; i < items.size(); ++i) {
        const int column = i % per_row;
        const int span = i == items.size() - 1 ? columns - column : 1;
        grid->addWidget(items[i], first_row + i / per_row, column, 1, span);
    }
}

// The list view takes dropped files and folders, and the Delete key removes the selected rows.
class DropTable final : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void(const QStringList&)> on_drop;
    std::function<void()> on_delete;
    std::function<void()> on_width_changed;

protected:
    // The viewport's size (the columns fit its width).
    void resizeEvent(QResizeEvent* event) override {
        QTableView::resizeEvent(event);
        if (event->size().width() == event->oldSize().width() || !on_width_changed) return;
        // Fitting the columns may show or hide a scroll bar and so change the width again.
        if (in_width_change_) {
            width_changed_again_ = true;
            return;
        }
        in_width_change_ = true;
        for (int round = 0; round < 3; ++round) {
            width_changed_again_ = false;
            on_width_changed();
            if (!width_changed_again_) break;
        }
        in_width_change_ = false;
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Delete) && on_delete) {
            on_delete();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            QTableView::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            QTableView::dragMoveEvent(event);
    }
    void dropEvent(QDropEvent* event) override {
        if (!event->mimeData()->hasUrls()) {
            QTableView::dropEvent(event);
            return;
        }
        QStringList paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
        event->acceptProposedAction();
        if (on_drop) on_drop(paths);
    }

private:
    bool in_width_change_ = false;
    bool width_changed_again_ = false;
};

void set_items(QComboBox* list, const QStringList& items) {
    const int index = list->currentIndex();
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(qBound(0, index, int(items.size()) - 1));
}

}  // namespace

BatchWindow::BatchWindow(QWidget* parent, const settings::Config& config, jobs::JobRunner& runner)
    : QWidget(parent, Qt::Window), config_(config), run_(model_, runner) {
    setObjectName(QStringLiteral("batch_window"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(background_color));
    setPalette(palette);
    setAutoFillBackground(true);
    static const bool accessible_installed = [] {
        QAccessible::installFactory(batch_window_accessible);
        return true;
    }();
    (void)accessible_installed;
    build();
    relabel();
    // A smaller screen gets a smaller window: the list and the details give way first (shrink_panes_to),
    // then the content scrolls.
    const QRect screen = gui::desktop().available_geometry(parent);
    resize(qMin(BATCH_WINDOW_WIDTH, screen.width() * 95 / 100), qMin(BATCH_WINDOW_HEIGHT, screen.height() * 90 / 100));
    keep_on_screen(this, gui::usable_area(), [this](QSize room) { shrink_panes_to(room); });
    // Ctrl+Q leaves the application from here too, the way the main window's exit item does.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("batch_quit_shortcut"));
    connect(quit, &QShortcut::activated, this, &BatchWindow::quit_requested);

    auto* progress_timer = new QTimer(this);
    progress_timer->setSingleShot(true);
    progress_timer->setInterval(PROGRESS_REFRESH_MS);
    connect(progress_timer, &QTimer::timeout, this, [this] { update_progress(); });
    connect(&run_, &batch::BatchRun::progress_changed, this, [progress_timer] {
        if (!progress_timer->isActive()) progress_timer->start();
    });
    connect(&run_, &batch::BatchRun::finished, this, [this] {
        emit batch_running_changed(false);
        refresh_controls();
        update_progress();
        update_details();
        fit_columns();
        bool failed = false;
        for (const batch::BatchRow& row : model_.list().rows()) failed |= row.status == batch::RowStatus::Failed;
        gui::desktop().tone(failed ? 1500 : 1000, failed ? 500 : 200);
    });
    refresh_controls();
}

void BatchWindow::build() {
    // The whole content in a scroll area that scrolls only when the screen is too small for it even
    // with the list and the details at their least.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = named(new ContentScrollArea(this), "batch_content_scroll");
    auto* content = named(new BatchContent(scroll), "batch_content_frame");
    content_ = content;
    scroll->setWidget(content);
    frame->addWidget(scroll);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(GUI_PADX, GUI_PADY, GUI_PADX, GUI_PADY);
    outer->setSpacing(GUI_PADY);

    // Files
    c_.files_group = named(new QGroupBox(this), "batch_files_group");
    auto* files = new QGridLayout(c_.files_group);
    auto* table = named(new DropTable(c_.files_group), "batch_table");
    table->on_drop = [this](const QStringList& paths) { add_paths(paths); };
    table->setAcceptDrops(true);
    table->viewport()->setAcceptDrops(true);
    table->setDropIndicatorShown(false);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(&model_);
    sorted_->setSortRole(batch::SORT_ROLE);
    table->setModel(sorted_);
    table->setSortingEnabled(true);
    table->sortByColumn(-1, Qt::AscendingOrder);  // list order until a header is clicked
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // The message takes what the other columns leave (fit_columns); a long one ends in "…" and
    // shows whole in its tooltip and the details.
    table->horizontalHeader()->setStretchLastSection(true);
    // Fitting the columns reads the visible rows and this many more, not a thousand rows' texts.
    table->horizontalHeader()->setResizeContentsPrecision(COLUMN_FIT_ROWS);
    table->verticalHeader()->setResizeContentsPrecision(COLUMN_FIT_ROWS);
    table->setMinimumHeight(QFontMetrics(table->font()).lineSpacing() * TABLE_MIN_LINES);
    c_.table = table;
    table->on_delete = [this] { remove_selected(); };
    table->on_width_changed = [this] { fit_columns(); };
    files->addWidget(table, 0, 0, 1, FILES_COLUMNS);
    files_layout_ = files;
    c_.add_files_button = make_button(c_.files_group, "batch_add_files_button");
    c_.add_folder_button = make_button(c_.files_group, "batch_add_folder_button");
    c_.subfolders_check = named(new QCheckBox(c_.files_group), "batch_subfolders_check");
    c_.subfolders_check->setChecked(true);
    c_.added_label = named(new QLabel(c_.files_group), "batch_added_label");
    // It wraps rather than widen the row on a narrow screen.
    c_.added_label->setWordWrap(true);
    c_.remove_button = make_button(c_.files_group, "batch_remove_button");
    c_.clear_button = make_button(c_.files_group, "batch_clear_button");
    files->setColumnStretch(3, 1);
    files->setRowStretch(0, 1);
    place_file_buttons(BUTTONS_PER_ROW[0]);
    outer->addWidget(c_.files_group, 1);

    // Settings
    c_.settings_group = named(new QGroupBox(this), "batch_settings_group");
    auto* settings = new QGridLayout(c_.settings_group);
    settings_layout_ = settings;
    settings->setHorizontalSpacing(GUI_LABEL_PADX * 2);
    QWidget* g = c_.settings_group;
    const auto& tables = loudness::presets();
    c_.lufs_preset_label = named(new QLabel(g), "batch_lufs_preset_label");
    c_.lufs_preset_combobox = named(new QComboBox(g), "batch_lufs_preset_combobox");
    c_.lufs_preset_combobox->addItems(tables.lufs_names);
    c_.lufs_label = named(new QLabel(g), "batch_lufs_label");
    c_.lufs_input = make_entry(g, "batch_lufs_input", GUI_ENTRY_WIDTH_LUFS_TP, EntryWidth::Fixed, QStringLiteral("-14"));
    c_.true_peak_preset_label = named(new QLabel(g), "batch_true_peak_preset_label");
    c_.true_peak_preset_combobox = named(new QComboBox(g), "batch_true_peak_preset_combobox");
    c_.true_peak_preset_combobox->addItems(tables.true_peak_names);
    c_.true_peak_label = named(new QLabel(g), "batch_true_peak_label");
    c_.true_peak_input =
        make_entry(g, "batch_true_peak_input", GUI_ENTRY_WIDTH_LUFS_TP, EntryWidth::Fixed, QStringLiteral("-1"));
    c_.format_label = named(new QLabel(g), "batch_format_label");
    c_.format_combobox = named(new QComboBox(g), "batch_format_combobox");
    c_.format_combobox->addItems(loudness::output_format_names());
    c_.existing_label = named(new QLabel(g), "batch_existing_label");
    c_.existing_combobox = named(new QComboBox(g), "batch_existing_combobox");
    c_.jobs_label = named(new QLabel(g), "batch_jobs_label");
    c_.jobs_spinbox = named(new QSpinBox(g), "batch_jobs_spinbox");
    c_.jobs_spinbox->setRange(1, JOBS_AT_ONCE_MAX);
    c_.jobs_spinbox->setValue(batch::default_jobs_at_once());
    // Each label leads to its field (its mnemonic, and a screen reader's name for the field).
    c_.lufs_preset_label->setBuddy(c_.lufs_preset_combobox);
    c_.true_peak_preset_label->setBuddy(c_.true_peak_preset_combobox);
    c_.lufs_label->setBuddy(c_.lufs_input);
    c_.true_peak_label->setBuddy(c_.true_peak_input);
    c_.format_label->setBuddy(c_.format_combobox);
    c_.existing_label->setBuddy(c_.existing_combobox);
    c_.jobs_label->setBuddy(c_.jobs_spinbox);
    c_.album_check = named(new QCheckBox(g), "batch_album_check");
    c_.two_pass_check = named(new QCheckBox(g), "batch_two_pass_check");
    c_.verify_check = named(new QCheckBox(g), "batch_verify_check");
    c_.force_tags_check = named(new QCheckBox(g), "batch_force_tags_check");
    // As the main window's normalisations do unless changed here.
    c_.two_pass_check->setChecked(config_.two_pass_enabled());
    c_.verify_check->setChecked(config_.verify_output_enabled());
    // An album has its one gain: two passes have nothing to choose there.
    connect(c_.album_check, &QCheckBox::toggled, c_.two_pass_check, [this](bool album) {
        c_.two_pass_check->setEnabled(!album);
    });
    settings->addWidget(c_.lufs_preset_label, 0, 0);
    settings->addWidget(c_.lufs_preset_combobox, 0, 1);
    settings->addWidget(c_.lufs_label, 0, 2);
    settings->addWidget(c_.lufs_input, 0, 3);
    settings->addWidget(c_.true_peak_preset_label, 1, 0);
    settings->addWidget(c_.true_peak_preset_combobox, 1, 1);
    settings->addWidget(c_.true_peak_label, 1, 2);
    settings->addWidget(c_.true_peak_input, 1, 3);
    settings->addWidget(c_.format_label, 2, 0);
    settings->addWidget(c_.format_combobox, 2, 1, Qt::AlignLeft);
    settings->setColumnStretch(6, 1);
    place_settings(false);
    outer->addWidget(c_.settings_group);
    connect(c_.lufs_preset_combobox, &QComboBox::activated, this, [this] { update_custom_fields(); });
    connect(c_.true_peak_preset_combobox, &QComboBox::activated, this, [this] { update_custom_fields(); });

    // Progress
    auto* progress = new QHBoxLayout;
    c_.progressbar = named(new QProgressBar(this), "batch_progressbar");
    c_.progressbar->setRange(0, 1000);
    c_.progressbar->setTextVisible(false);
    c_.progress_label = named(new QLabel(this), "batch_progress_label");
    progress->addWidget(c_.progressbar, 1);
    progress->addWidget(c_.progress_label);
    outer->addLayout(progress);
    c_.album_label = named(new QLabel(this), "batch_album_label");
    outer->addWidget(c_.album_label);

    // Details of the row in focus: its texts, and beside them its loudness graph.
    c_.details_group = named(new QGroupBox(this), "batch_details_group");
    auto* details = new QHBoxLayout(c_.details_group);
    c_.details_field = named(new QPlainTextEdit(c_.details_group), "batch_details_field");
    c_.details_field->setReadOnly(true);
    c_.details_field->setMaximumBlockCount(2000);
    // Six lines, down to three on a small screen; the list takes the rest.
    const int line = QFontMetrics(c_.details_field->font()).lineSpacing();
    c_.details_field->setMinimumHeight(line * GUI_PROCESS_INFO_HEIGHT / 2 + 12);
    details->addWidget(c_.details_field, 2);
    // The window's own controls hold every letter already: the picture's buttons take none.
    c_.graph_panel = new gui::LoudnessGraphPanel(c_.details_group, gui::LoudnessGraphPanel::Mnemonics::None,
                                                 gui::LoudnessGraphPanel::Buttons::Beside);
    c_.graph_panel->setObjectName(QStringLiteral("batch_graph_panel"));
    c_.graph_panel->graph()->setMinimumHeight(BATCH_GRAPH_MIN_HEIGHT);
    c_.graph_panel->setMaximumHeight(BATCH_GRAPH_MAX_HEIGHT);
    details->addWidget(c_.graph_panel, 3);
    outer->addWidget(c_.details_group);
    connect(c_.graph_panel->graph(), &gui::LoudnessGraph::play_requested, this, &BatchWindow::play_requested);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { update_details(); });
    connect(&model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        const QModelIndex current = sorted_->mapToSource(c_.table->currentIndex());
        if (current.isValid() && current.row() >= from.row() && current.row() <= to.row()) update_details();
    });

    // Buttons
    auto* buttons = new QGridLayout;
    buttons->setSpacing(GUI_BUTTON_PADX);
    buttons_layout_ = buttons;
    c_.analyze_button = make_button(this, "batch_analyze_button");
    c_.normalize_button = make_button(this, "batch_normalize_button");
    c_.tag_button = make_button(this, "batch_tag_button");
    c_.cancel_button = make_button(this, "batch_cancel_button");
    c_.open_folder_button = make_button(this, "batch_open_folder_button");
    c_.export_button = make_button(this, "batch_export_button");
    place_buttons(BUTTONS_PER_ROW[0]);
    outer->addLayout(buttons);

    connect(c_.add_files_button, &QPushButton::clicked, this, [this] { add_files(); });
    connect(c_.add_folder_button, &QPushButton::clicked, this, [this] { add_folder(); });
    connect(c_.remove_button, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(c_.clear_button, &QPushButton::clicked, this, [this] { clear_list(); });
    connect(c_.analyze_button, &QPushButton::clicked, this, [this] { analyze_all(); });
    connect(c_.normalize_button, &QPushButton::clicked, this, [this] { normalize_all(); });
    connect(c_.tag_button, &QPushButton::clicked, this, [this] { tag_all(); });
    connect(c_.cancel_button, &QPushButton::clicked, this, [this] { cancel_batch(); });
    connect(c_.open_folder_button, &QPushButton::clicked, this, [this] { open_output_folder(); });
    connect(c_.export_button, &QPushButton::clicked, this, [this] { export_results(); });
}

void BatchWindow::relabel() {
    setWindowTitle(get_text(QStringLiteral("batch_window_title")) + QStringLiteral(" \u2013 ") +
                   get_text(QStringLiteral("app_title")));
    c_.files_group->setTitle(get_text(QStringLiteral("batch_files_group")));
    c_.add_files_button->setText(get_text(QStringLiteral("batch_add_files_button")));
    c_.add_folder_button->setText(get_text(QStringLiteral("batch_add_folder_button")));
    c_.subfolders_check->setText(get_text(QStringLiteral("batch_subfolders_check")));
    c_.remove_button->setText(get_text(QStringLiteral("batch_remove_button")));
    c_.clear_button->setText(get_text(QStringLiteral("batch_clear_button")));
    c_.settings_group->setTitle(get_text(QStringLiteral("batch_settings_group")));
    c_.lufs_preset_label->setText(get_text(QStringLiteral("lufs_preset_label")));
    c_.true_peak_preset_label->setText(get_text(QStringLiteral("true_peak_preset_label")));
    c_.lufs_label->setText(get_text(QStringLiteral("target_lufs_label_custom_short")));
    c_.true_peak_label->setText(get_text(QStringLiteral("true_peak_label")));
    c_.format_label->setText(get_text(QStringLiteral("output_format_file_format_label")));
    c_.existing_label->setText(get_text(QStringLiteral("batch_existing_label")));
    set_items(c_.existing_combobox, {get_text(QStringLiteral("batch_existing_ask")),
                                     get_text(QStringLiteral("batch_existing_replace")),
                                     get_text(QStringLiteral("batch_existing_skip"))});
    c_.jobs_label->setText(get_text(QStringLiteral("batch_jobs_label")));
    c_.album_check->setText(get_text(QStringLiteral("batch_album_check")));
    c_.two_pass_check->setText(get_text(QStringLiteral("batch_two_pass_check")));
    c_.verify_check->setText(get_text(QStringLiteral("batch_verify_check")));
    c_.force_tags_check->setText(get_text(QStringLiteral("batch_force_tags_check")));
    c_.details_group->setTitle(get_text(QStringLiteral("batch_details_group")));
    c_.graph_panel->relabel();
    c_.analyze_button->setText(get_text(QStringLiteral("batch_analyze_button")));
    c_.normalize_button->setText(get_text(QStringLiteral("batch_normalize_button")));
    c_.tag_button->setText(get_text(QStringLiteral("batch_tag_button")));
    c_.cancel_button->setText(get_text(QStringLiteral("batch_cancel_button")));
    c_.open_folder_button->setText(get_text(QStringLiteral("batch_open_folder_button")));
    c_.export_button->setText(get_text(QStringLiteral("batch_export_button")));
    const auto& tables = loudness::presets();
    set_list(c_.lufs_preset_combobox, tables.lufs_names);
    set_list(c_.true_peak_preset_combobox, tables.true_peak_names);
    update_custom_fields(false);
    model_.relabel();
    if (has_added_)
        c_.added_label->setText(get_text(QStringLiteral("batch_added_message"),
                                         {{QStringLiteral("added"), QString::number(last_added_.added)},
                                          {QStringLiteral("duplicates"), QString::number(last_added_.duplicates)}}));
    update_progress();
    update_details();
    fit_columns();
    arrange_for(width());
}

void BatchWindow::update_custom_fields(bool reset) {
    const bool lufs_custom = c_.lufs_preset_combobox->currentText() == get_text(QStringLiteral("lufs_preset_custom"));
    c_.lufs_label->setVisible(lufs_custom);
    c_.lufs_input->setVisible(lufs_custom);
    c_.lufs_input->setEnabled(lufs_custom);
    if (lufs_custom && reset) c_.lufs_input->setText(QStringLiteral("-14"));
    const bool tp_custom =
        c_.true_peak_preset_combobox->currentText() == get_text(QStringLiteral("true_peak_preset_custom"));
    c_.true_peak_label->setVisible(tp_custom);
    c_.true_peak_input->setVisible(tp_custom);
    c_.true_peak_input->setEnabled(tp_custom);
    if (tp_custom && reset) c_.true_peak_input->setText(QStringLiteral("-1"));
    // The fields shown may widen the settings beyond the window.
    arrange_for(width());
}

TargetSelection BatchWindow::target_selection() const {
    return target_selection_of(c_.lufs_preset_combobox, c_.true_peak_preset_combobox);
}

void BatchWindow::select_targets(const TargetSelection& selection) {
    select_targets_in(c_.lufs_preset_combobox, c_.true_peak_preset_combobox, selection);
    update_custom_fields(false);
}

void BatchWindow::refresh_controls() {
    const bool running = run_.running();
    const bool main_busy = main_job_running_;
    const bool has_rows = !model_.list().empty();
    c_.analyze_button->setEnabled(!running && !main_busy && has_rows);
    c_.normalize_button->setEnabled(!running && !main_busy && has_rows);
    c_.tag_button->setEnabled(!running && !main_busy && has_rows);
    c_.cancel_button->setEnabled(running);
    for (QWidget* w : {static_cast<QWidget*>(c_.add_files_button), static_cast<QWidget*>(c_.add_folder_button),
                       static_cast<QWidget*>(c_.subfolders_check), static_cast<QWidget*>(c_.remove_button),
                       static_cast<QWidget*>(c_.clear_button), static_cast<QWidget*>(c_.settings_group)})
        w->setEnabled(!running);
    c_.open_folder_button->setEnabled(has_rows);
    c_.export_button->setEnabled(has_rows);
}

void BatchWindow::set_main_job_running(bool running) {
    main_job_running_ = running;
    refresh_controls();
}

void BatchWindow::add_paths(const QStringList& paths) {
    if (run_.running()) return;
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            files << batch::scan_folder(path, c_.subfolders_check->isChecked());
        else if (info.isFile())
            files << path;
    }
    last_added_ = model_.add(files);
    has_added_ = true;
    c_.added_label->setText(get_text(QStringLiteral("batch_added_message"),
                                     {{QStringLiteral("added"), QString::number(last_added_.added)},
                                      {QStringLiteral("duplicates"), QString::number(last_added_.duplicates)}}));
    if (last_added_.added > 0) {
        run_.list_changed();
        fit_columns();
    }
    refresh_controls();
    update_progress();
}

void BatchWindow::add_files() {
    const QStringList files = gui::desktop().choose_open_files(
        this, get_text(QStringLiteral("batch_add_files_dialog_title")), file_dialog_filters());
    if (!files.isEmpty()) add_paths(files);
}

void BatchWindow::add_folder() {
    const QString folder =
        gui::desktop().choose_folder(this, get_text(QStringLiteral("batch_add_folder_dialog_title")));
    if (!folder.isEmpty()) add_paths({folder});
}

QList<quint64> BatchWindow::selected_ids() const {
    QList<quint64> ids;
    for (const QModelIndex& index : c_.table->selectionModel()->selectedRows())
        ids << index.data(batch::ROW_ID_ROLE).toULongLong();
    return ids;
}

void BatchWindow::remove_selected() {
    if (run_.running()) return;
    const QList<quint64> ids = selected_ids();
    if (ids.isEmpty()) return;
    model_.remove_ids(ids);
    run_.list_changed();
    refresh_controls();
    update_progress();
    update_details();
}

void BatchWindow::clear_list() {
    if (run_.running()) return;
    model_.clear();
    run_.list_changed();
    refresh_controls();
    update_progress();
    update_details();
}

void BatchWindow::analyze_all() { start(batch::BatchMode::Analyze); }
void BatchWindow::normalize_all() { start(batch::BatchMode::Normalize); }
void BatchWindow::tag_all() { start(batch::BatchMode::Tag); }

void BatchWindow::start(batch::BatchMode mode) {
    if (run_.running() || model_.list().empty() || main_job_running_) return;
    batch::BatchSettings s;
    s.mode = mode;
    s.album = c_.album_check->isChecked();
    // An analysis needs targets only to tell the album's gain; a tagging none (its reference is fixed).
    if (mode == batch::BatchMode::Normalize || (mode == batch::BatchMode::Analyze && s.album)) {
        const auto targets = resolve_loudness_targets(
            {c_.lufs_preset_combobox, c_.lufs_input, c_.true_peak_preset_combobox, c_.true_peak_input}, this);
        if (!targets) return;
        s.target_lufs = targets->lufs;
        s.target_true_peak = targets->true_peak;
    } else if (const auto chosen = chosen_targets({c_.lufs_preset_combobox, c_.lufs_input,
                                                   c_.true_peak_preset_combobox, c_.true_peak_input})) {
        // For the pictures' target line only: an analysis takes no target.
        s.target_lufs = chosen->lufs;
        s.target_true_peak = chosen->true_peak;
    }
    s.lufs_preset_name = c_.lufs_preset_combobox->currentText();
    s.true_peak_preset_name = c_.true_peak_preset_combobox->currentText();
    s.format_name = c_.format_combobox->currentText();
    if (mode == batch::BatchMode::Normalize) {
        switch (c_.existing_combobox->currentIndex()) {
        case EXISTING_REPLACE: s.existing = batch::ExistingOutputs::Replace; break;
        case EXISTING_SKIP: s.existing = batch::ExistingOutputs::Skip; break;
        default: {
            const int count = batch::existing_output_count(model_.list(), s.format_name);
            if (count > 0) {
                gui::desktop().tone(1500, 500);
                const int answer = gui::desktop().ask_choice(
                    this, get_text(QStringLiteral("batch_existing_question_title")),
                    get_text(QStringLiteral("batch_existing_question_message"),
                             {{QStringLiteral("count"), QString::number(count)}}),
                    {get_text(QStringLiteral("batch_existing_replace")), get_text(QStringLiteral("batch_existing_skip")),
                     get_text(QStringLiteral("batch_cancel_button"))});
                if (answer == 0)
                    s.existing = batch::ExistingOutputs::Replace;
                else if (answer == 1)
                    s.existing = batch::ExistingOutputs::Skip;
                else
                    return;
            }
        }
        }
    }
    s.two_pass = c_.two_pass_check->isChecked();
    s.verify = c_.verify_check->isChecked();
    s.force_tags = c_.force_tags_check->isChecked();
    s.jobs_at_once = c_.jobs_spinbox->value();
    s.ffmpeg = tools::tool_path(tools::Tool::Ffmpeg, config_.ffmpeg_path());
    s.log_config = &config_;
    // The main window's preview and the batch share nothing but the tool; the preview plays on.
    emit batch_running_changed(true);
    if (!run_.start(s)) {
        emit batch_running_changed(false);
        return;
    }
    refresh_controls();
    update_progress();
}

void BatchWindow::cancel_batch() { run_.cancel(); }

void BatchWindow::update_progress() {
    const int total = run_.running() ? run_.files_total() : model_.list().size();
    const int done = run_.files_finished();
    const int cancelled = run_.running() ? 0 : run_.files_cancelled();
    c_.progressbar->setValue(int(run_.fraction_done() * 1000 + 0.5));
    if (!run_.running() && done == 0) c_.progressbar->setValue(0);
    const i18n::FormatValues counts{{QStringLiteral("done"), QString::number(done)},
                                    {QStringLiteral("total"), QString::number(total)},
                                    {QStringLiteral("cancelled"), QString::number(cancelled)}};
    QString text = get_text(cancelled > 0 ? QStringLiteral("batch_progress_cancelled_message")
                                          : QStringLiteral("batch_progress_message"),
                            counts);
    // A file that has ended may bring longer texts (its output, its status): the columns follow.
    if (done + cancelled != fitted_ended_) fit_columns();
    if (const auto left = run_.seconds_left())
        text += QStringLiteral(", ") + get_text(QStringLiteral("batch_time_left_message"),
                                                {{QStringLiteral("time_left"), batch::duration_text(*left)}});
    c_.progress_label->setText(text);
    QString album;
    const auto& a = run_.album();
    if (a && run_.settings().mode == batch::BatchMode::Tag) {
        // A tagging's album gain is the one written: to the tags' reference, not to the target.
        album = get_text(QStringLiteral("tag_album_result_message"),
                         {{QStringLiteral("album_lufs"), QString::number(a->loudness_lufs, 'f', 1)},
                          {QStringLiteral("gain"), tags::replaygain_gain_text(a->loudness_lufs)}});
    } else if (a) {
        album = get_text(QStringLiteral("batch_album_result_message"),
                         {{QStringLiteral("album_lufs"), QString::number(a->loudness_lufs, 'f', 1)},
                          {QStringLiteral("gain"), batch::gain_text(a->gain_db)}});
        if (a->peak_limited)
            album += QLatin1Char(' ') + get_text(QStringLiteral("batch_album_peak_limited_message"),
                                                 {{QStringLiteral("peak"), QString::number(a->max_true_peak_dbtp, 'f', 1)}});
    } else if (run_.album_unmeasurable()) {
        album = get_text(QStringLiteral("batch_album_unmeasurable_message"));
    }
    c_.album_label->setText(album);
}

void BatchWindow::update_details() {
    const QModelIndex current = sorted_->mapToSource(c_.table->currentIndex());
    QString text;
    if (current.isValid() && current.row() < model_.list().size()) {
        const batch::BatchRow& row = model_.list().at(current.row());
        text = row.input;
        if (!row.output_file.isEmpty()) text += QStringLiteral("\n\u2192 ") + row.output_file;
        // The values of the columns that made way for the others (the output's name is above).
        QStringList values;
        for (int column = 0; column < hidden_columns_.size(); ++column) {
            if (!hidden_columns_[column] || column == batch::COLUMN_OUTPUT_FILE) continue;
            const QString value = model_.index(current.row(), column).data().toString();
            if (!value.isEmpty())
                values << model_.headerData(column, Qt::Horizontal).toString() + QStringLiteral(": ") + value;
        }
        if (!values.isEmpty()) text += QLatin1Char('\n') + values.join(QStringLiteral(", "));
        if (!row.message.isEmpty()) text += QStringLiteral("\n\n") + row.message;
        if (!row.tool_output.isEmpty()) text += QStringLiteral("\n\n") + row.tool_output;
    }
    if (c_.details_field->toPlainText() != text) c_.details_field->setPlainText(text);
    std::shared_ptr<const curve::CurveSet> curves;
    if (current.isValid() && current.row() < model_.list().size()) curves = model_.list().at(current.row()).curves;
    if (curves != shown_curves_) {
        shown_curves_ = curves;
        c_.graph_panel->set_data(curves ? *curves : gui::GraphData{});
    }
}

QString BatchWindow::output_folder() const {
    if (model_.list().empty()) return {};
    const QModelIndex current = sorted_->mapToSource(c_.table->currentIndex());
    const batch::BatchRow& row = model_.list().at(current.isValid() ? current.row() : 0);
    const QString file = row.output_file.isEmpty() ? row.input : row.output_file;
    return QFileInfo(file).absolutePath();
}

void BatchWindow::open_output_folder() {
    if (model_.list().empty()) return;
    gui::show_folder(this, output_folder());
}

void BatchWindow::export_results() {
    if (model_.list().empty()) return;
    // Offered in the output folder, named by the day.
    const QString suggested = QDir(output_folder()).filePath(
        QStringLiteral("loudness-") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".csv"));
    const QString path = gui::desktop().choose_save_file(
        this, get_text(QStringLiteral("batch_export_dialog_title")),
        {get_text(QStringLiteral("batch_export_csv_files")) + QStringLiteral(" (*.csv)")}, QStringLiteral("csv"),
        suggested);
    if (path.isEmpty()) return;
    // Written whole or not at all: a file that was there stays until the new one is complete.
    QSaveFile file(path);
    const QByteArray bytes = batch::csv_document(model_.export_records());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        gui::desktop().show_error(this, get_text(QStringLiteral("batch_export_error_title")),
                                       get_text(QStringLiteral("batch_export_error_message"),
                                                {{QStringLiteral("error"), file.errorString()}}));
    }
}

void BatchWindow::place_settings(bool one_column) {
    const int columns = one_column ? 1 : 2;
    if (settings_columns_ == columns) return;
    settings_columns_ = columns;
    QGridLayout* grid = settings_layout_;
    for (QWidget* w : {static_cast<QWidget*>(c_.existing_label), static_cast<QWidget*>(c_.existing_combobox),
                       static_cast<QWidget*>(c_.jobs_label), static_cast<QWidget*>(c_.jobs_spinbox),
                       static_cast<QWidget*>(c_.verify_check), static_cast<QWidget*>(c_.force_tags_check),
                       static_cast<QWidget*>(c_.album_check), static_cast<QWidget*>(c_.two_pass_check)})
        grid->removeWidget(w);
    if (one_column) {
        // Below the targets and the format: the other fields, then the check boxes.
        grid->addWidget(c_.existing_label, 3, 0);
        grid->addWidget(c_.existing_combobox, 3, 1);
        grid->addWidget(c_.jobs_label, 4, 0);
        grid->addWidget(c_.jobs_spinbox, 4, 1, Qt::AlignLeft);
        grid->addWidget(c_.verify_check, 5, 0, 1, 4);
        grid->addWidget(c_.force_tags_check, 6, 0, 1, 4);
        grid->addWidget(c_.album_check, 7, 0, 1, 4);
        grid->addWidget(c_.two_pass_check, 8, 0, 1, 4);
    } else {
        grid->addWidget(c_.existing_label, 0, 4);
        grid->addWidget(c_.existing_combobox, 0, 5);
        grid->addWidget(c_.jobs_label, 1, 4);
        grid->addWidget(c_.jobs_spinbox, 1, 5, Qt::AlignLeft);
        grid->addWidget(c_.album_check, 2, 4, 1, 2);
        grid->addWidget(c_.two_pass_check, 3, 4, 1, 2);
        grid->addWidget(c_.verify_check, 3, 0, 1, 2);
        // Below the others rather than beside them: the columns of the custom fields stay narrow,
        // so the group is no wider than it must be.
        grid->addWidget(c_.force_tags_check, 4, 0, 1, 2);
    }
    c_.settings_group->updateGeometry();
}

void BatchWindow::place_file_buttons(int per_row) {
    if (file_buttons_per_row_ == per_row) return;
    file_buttons_per_row_ = per_row;
    QGridLayout* grid = files_layout_;
    const QList<QWidget*> items{c_.add_files_button, c_.add_folder_button, c_.subfolders_check,
                                c_.remove_button,    c_.clear_button,      c_.added_label};
    if (per_row >= items.size()) {
        // One row: the count of the added files between the adding and the removing.
        for (QWidget* item : items) grid->removeWidget(item);
        grid->addWidget(c_.add_files_button, 1, 0);
        grid->addWidget(c_.add_folder_button, 1, 1);
        grid->addWidget(c_.subfolders_check, 1, 2);
        grid->addWidget(c_.added_label, 1, 3);
        grid->addWidget(c_.remove_button, 1, 5);
        grid->addWidget(c_.clear_button, 1, 6);
    } else {
        place_in_rows(grid, items, 1, per_row, FILES_COLUMNS);
    }
    c_.files_group->updateGeometry();
}

void BatchWindow::place_buttons(int per_row) {
    if (buttons_per_row_ == per_row) return;
    buttons_per_row_ = per_row;
    const QList<QWidget*> items{c_.analyze_button,     c_.normalize_button, c_.tag_button,
                                c_.cancel_button,      c_.open_folder_button, c_.export_button};
    place_in_rows(buttons_layout_, items, 0, per_row, per_row);
    // The buttons of a row share its width alike.
    for (int column = 0; column < int(items.size()); ++column)
        buttons_layout_->setColumnStretch(column, column < per_row ? 1 : 0);
    content_->updateGeometry();
}

void BatchWindow::arrange_for(int width) {
    if (!content_ || !settings_layout_ || !buttons_layout_) return;
    // What the content's margins and a vertical scroll bar leave.
    const QMargins margins = content_->layout()->contentsMargins();
    const int room = width - margins.left() - margins.right() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Each part tried from its widest form on; the narrowest is taken when none fits.
    place_settings(false);
    if (c_.settings_group->minimumSizeHint().width() > room) place_settings(true);
    for (const int per_row : BUTTONS_PER_ROW) {
        place_file_buttons(per_row);
        if (c_.files_group->minimumSizeHint().width() <= room) break;
    }
    for (const int per_row : BUTTONS_PER_ROW) {
        place_buttons(per_row);
        if (buttons_layout_->minimumSize().width() <= room) break;
    }
}

void BatchWindow::shrink_panes_to(QSize room) {
    if (!content_) return;
    // Sideways the settings and the buttons go below one another; the content's height beyond the
    // room is then taken from the list first, then from the details' picture and text, each down to
    // its least; what is still missing scrolls.
    const int width = std::min(room.width(), this->width());
    arrange_for(width);
    const int content_width = width - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int least = content_->heightForWidth(content_width);
    if (least < 0) least = content_->minimumSizeHint().height();
    int excess = least - std::min(room.height(), height());
    const int line = QFontMetrics(c_.table->font()).lineSpacing();
    auto give = [&excess](QWidget* widget, int least) {
        if (excess <= 0) return;
        const int now = widget->minimumHeight();
        const int taken = std::min(excess, std::max(0, now - least));
        widget->setMinimumHeight(now - taken);
        excess -= taken;
    };
    give(c_.table, line * TABLE_LEAST_LINES);
    give(c_.graph_panel->graph(), BATCH_GRAPH_LEAST_HEIGHT);
    give(c_.details_field, line * 2);
}

void BatchWindow::fit_columns() {
    QTableView* table = c_.table;
    QHeaderView* header = table->horizontalHeader();
    fitted_ended_ = run_.files_finished() + (run_.running() ? 0 : run_.files_cancelled());
    // Every column measured, those that made way before too.
    for (int column = 0; column < batch::COLUMN_MESSAGE; ++column) header->setSectionHidden(column, false);
    for (int column = 0; column < batch::COLUMN_MESSAGE; ++column) table->resizeColumnToContents(column);
    // The status column holds every status, a moving one with its share done, so a running batch is
    // not cut.
    const QFontMetrics fm(table->font());
    const int padding = fm.averageCharWidth() * 2;
    int status = header->sectionSize(batch::COLUMN_STATUS);
    for (const batch::RowStatus each : {batch::RowStatus::Measuring, batch::RowStatus::Normalizing,
                                        batch::RowStatus::Tagging})
        status = std::max(status, fm.horizontalAdvance(batch::status_text(each) + QStringLiteral(" 100%")) + padding);
    for (const batch::RowStatus each : {batch::RowStatus::Waiting, batch::RowStatus::Done, batch::RowStatus::Failed,
                                        batch::RowStatus::Cancelled, batch::RowStatus::Skipped})
        status = std::max(status, fm.horizontalAdvance(batch::status_text(each)) + padding);
    header->resizeSection(batch::COLUMN_STATUS, status);
    QList<int> widths(batch::COLUMN_MESSAGE);
    for (int column = 0; column < batch::COLUMN_MESSAGE; ++column) widths[column] = header->sectionSize(column);
    QList<bool> hidden(batch::COLUMN_MESSAGE, false);
    // Within the list's width: the names give way first (the output's, then the input's) down to
    // their least, then whole columns in turn.
    const int room = table->viewport()->width() -
                     std::max(header->minimumSectionSize(), fm.averageCharWidth() * MESSAGE_COLUMN_LEAST_CHARS);
    const int least_name = fm.averageCharWidth() * NAME_COLUMN_LEAST_CHARS;
    auto excess = [&] {
        int used = 0;
        for (int column = 0; column < batch::COLUMN_MESSAGE; ++column)
            if (!hidden[column]) used += widths[column];
        return used - room;
    };
    auto spare = [&](int column) { return hidden[column] ? 0 : std::max(0, widths[column] - least_name); };
    for (const int column : COLUMNS_GIVING_WAY) {
        if (excess() - spare(batch::COLUMN_OUTPUT_FILE) - spare(batch::COLUMN_FILE) <= 0) break;
        hidden[column] = true;
    }
    int cut_needed = excess();
    for (const int column : {int(batch::COLUMN_OUTPUT_FILE), int(batch::COLUMN_FILE)}) {
        const int cut = std::clamp(cut_needed, 0, spare(column));
        widths[column] -= cut;
        cut_needed -= cut;
    }
    bool hidden_changed = false;
    for (int column = 0; column < batch::COLUMN_MESSAGE; ++column) {
        header->resizeSection(column, widths[column]);
        hidden_changed |= hidden[column] != hidden_columns_.value(column, false);
        header->setSectionHidden(column, hidden[column]);
    }
    // The message as narrow as a column may be before it stretches over the rest (else it keeps
    // the size it had when it was last shown in full).
    header->resizeSection(batch::COLUMN_MESSAGE, header->minimumSectionSize());
    hidden_columns_ = hidden;
    if (hidden_changed) update_details();
}

void BatchWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange_for(width());
}

void BatchWindow::take_over(const TargetSelection& targets, const QString& lufs_text, const QString& true_peak_text,
                            const QString& format_name) {
    select_targets(targets);
    if (c_.lufs_input->isVisibleTo(this)) c_.lufs_input->setText(lufs_text);
    if (c_.true_peak_input->isVisibleTo(this)) c_.true_peak_input->setText(true_peak_text);
    const int format = c_.format_combobox->findText(format_name);
    if (format >= 0) c_.format_combobox->setCurrentIndex(format);
}

void BatchWindow::closeEvent(QCloseEvent* event) {
    if (run_.running()) {
        if (!gui::desktop().ask_yes_no(this, get_text(QStringLiteral("batch_close_running_title")),
                                            get_text(QStringLiteral("batch_close_running_message")))) {
            event->ignore();
            return;
        }
        run_.cancel();  // the files that run end; the window goes away meanwhile
    }
    event->accept();
}

}  // namespace loudwise::gui
