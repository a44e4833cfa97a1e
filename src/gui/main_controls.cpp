#include "gui/main_controls.h"

#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/loudness/output_formats.h"
#include "core/loudness/presets.h"
#include "gui/grid.h"
#include "gui/relabel.h"
#include "gui/screen_fit.h"
#include "gui/style.h"
#include "gui/widgets.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace loudwise::gui {

using i18n::get_text;

namespace {

QAction* add_item(QMenu* menu, const char* name) {
    QAction* item = menu->addAction(QString());
    item->setObjectName(QLatin1String(name));
    return item;
}

void build_file_group(MainControls& c) {
    QGridLayout* grid = nullptr;
    c.file_frame_group = make_group(c.content_frame, "file_frame_group", "file_selection_group", &grid);
    QWidget* g = c.file_frame_group;
    c.file_label = make_label(g, "file_label", "select_audio_file_label");
    c.file_input = make_entry(g, "file_input", GUI_ENTRY_WIDTH_FILE, EntryWidth::Preferred);
    c.browse_button = make_button(g, "browse_button", "browse_file_button", true);
    c.play_button = make_button(g, "play_button", "play_audio_button", false);
    c.stop_button = make_button(g, "stop_button", "stop_audio_button", false);
    grid_place(grid, c.file_label, {0, 0}, STICK_W, pad(0, GUI_LABEL_PADX));
    grid_place(grid, c.file_input, {0, 1}, STICK_EW);
    grid_place(grid, c.browse_button, {0, 2}, STICK_NONE, pad(2 * GUI_LABEL_PADX, 0));
    grid_place(grid, c.play_button, {0, 3}, STICK_NONE, pad(40, 0));
    grid_place(grid, c.stop_button, {0, 4}, STICK_NONE, pad(GUI_LABEL_PADX, 0));
    grid->setColumnStretch(1, 1);
    c.file_label->setBuddy(c.file_input);
    // Drops onto the field are the window's: a dropped file's address becomes its path there.
    c.file_input->setAcceptDrops(false);
}

void build_loudness_group(MainControls& c) {
    QGridLayout* grid = nullptr;
    c.loudness_settings_frame_group =
        make_group(c.content_frame, "loudness_settings_frame_group", "loudness_settings_group", &grid);
    c.loudness_grid = grid;
    QWidget* g = c.loudness_settings_frame_group;
    const auto& tables = loudness::presets();
    c.lufs_preset_label = make_label(g, "lufs_preset_label", "lufs_preset_label");
    c.lufs_preset_combobox = make_list(g, "lufs_preset_combobox", tables.lufs_names, GUI_COMBOBOX_WIDTH_LUFS_PRESET);
    c.true_peak_preset_label = make_label(g, "true_peak_preset_label", "true_peak_preset_label");
    c.true_peak_preset_combobox =
        make_list(g, "true_peak_preset_combobox", tables.true_peak_names, GUI_COMBOBOX_WIDTH_TP_PRESET);
    c.lufs_label = make_label(g, "lufs_label", "target_lufs_label_custom");
    c.lufs_input = make_entry(g, "lufs_input", GUI_ENTRY_WIDTH_LUFS_TP, EntryWidth::Fixed, QStringLiteral("-14"));
    c.lufs_input->setEnabled(false);
    c.lufs_input->hide();
    c.true_peak_label = make_label(g, "true_peak_label", "true_peak_label");
    c.true_peak_input =
        make_entry(g, "true_peak_input", GUI_ENTRY_WIDTH_LUFS_TP, EntryWidth::Fixed, QStringLiteral("-1"));
    c.true_peak_input->setEnabled(false);
    c.true_peak_input->hide();

    grid_place(grid, c.lufs_preset_label, {1, 0}, STICK_W, pad(0, GUI_LABEL_PADX), pad(0, GUI_LABEL_PADY));
    grid_place(grid, c.lufs_preset_combobox, {1, 1}, STICK_EW, pad(0, GUI_PADX), pad(0, GUI_LABEL_PADY));
    grid_place(grid, c.true_peak_preset_label, {1, 2}, STICK_W, pad(2 * GUI_LABEL_PADX, GUI_LABEL_PADX),
               pad(0, GUI_LABEL_PADY));
    grid_place(grid, c.true_peak_preset_combobox, {1, 3}, STICK_EW, pad(0, GUI_PADX), pad(0, GUI_LABEL_PADY));
    grid_place(grid, c.lufs_label, {2, 0}, STICK_W, pad(0, GUI_LABEL_PADX), pad(GUI_LABEL_PADY, GUI_PADY));
    grid_place(grid, c.true_peak_label, {2, 2}, STICK_W, pad(2 * GUI_LABEL_PADX, GUI_LABEL_PADX),
               pad(GUI_LABEL_PADY, 0));
    // No column takes extra width: a trailing empty column absorbs it, so the controls keep their sizes.
    grid->setColumnStretch(4, 1);
    c.lufs_preset_label->setBuddy(c.lufs_preset_combobox);
    c.true_peak_preset_label->setBuddy(c.true_peak_preset_combobox);
    c.lufs_label->setBuddy(c.lufs_input);
    c.true_peak_label->setBuddy(c.true_peak_input);
}

void build_output_group(MainControls& c) {
    QGridLayout* grid = nullptr;
    c.output_format_frame_group = make_group(c.content_frame, "output_format_frame_group", "output_format_group", &grid);
    QWidget* g = c.output_format_frame_group;
    c.output_format_label = make_label(g, "output_format_label", "output_format_file_format_label");
    c.output_format_combobox = make_list(g, "output_format_combobox", loudness::output_format_names(), 0);
    grid_place(grid, c.output_format_label, {1, 0}, STICK_W, pad(0, GUI_LABEL_PADX), pad(0, GUI_LABEL_PADY));
    grid_place(grid, c.output_format_combobox, {1, 1}, STICK_W, pad(0, GUI_PADX), pad(0, GUI_LABEL_PADY));
    grid->setColumnStretch(2, 1);
    c.output_format_label->setBuddy(c.output_format_combobox);
}

void build_button_row(MainControls& c) {
    c.buttons_frame = named(new QWidget(c.content_frame), "buttons_frame");
    auto* grid = new QGridLayout(c.buttons_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    QWidget* f = c.buttons_frame;
    c.analyze_button = make_button(f, "analyze_button", "analyze_audio_button", true);
    c.start_button = make_button(f, "start_button", "start_normalization_button", true);
    c.cancel_button = make_button(f, "cancel_button", "cancel_normalization_button", false);
    grid_place(grid, c.analyze_button, {0, 0}, STICK_EW, pad(0, GUI_BUTTON_PADX));
    grid_place(grid, c.start_button, {0, 1}, STICK_EW, pad(0, GUI_BUTTON_PADX));
    grid_place(grid, c.cancel_button, {0, 2}, STICK_EW);
    for (int col = 0; col < 3; ++col) grid->setColumnStretch(col, 1);
}

void build_progress(MainControls& c) {
    c.progressbar = named(new QProgressBar(c.content_frame), "progressbar");
    c.progressbar->setRange(0, 0);
    c.progressbar->setTextVisible(false);
    c.progressbar->hide();
    c.progress_label = named(new QLabel(c.content_frame), "progress_label");
    c.progress_label->setMinimumWidth(char_width(c.progress_label, 26));
    c.progress_label->hide();
}

void build_process_group(MainControls& c) {
    QGridLayout* grid = nullptr;
    c.process_information_frame_group =
        make_group(c.content_frame, "process_information_frame_group", "process_information_group", &grid);
    QWidget* g = c.process_information_frame_group;
    auto* panel = named(new QPlainTextEdit(g), "process_info_field");
    panel->setReadOnly(true);
    panel->setMaximumBlockCount(PANEL_MAX_LINES);
    panel->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    panel->setWordWrapMode(QTextOption::WordWrap);
    panel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panel->setFont(QFont(DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE));
    QPalette p = panel->palette();
    p.setColor(QPalette::Base, QColor(PROCESS_INFO_BACKGROUND_COLOR));
    panel->setPalette(p);
    const QFontMetrics fm(panel->font());
    panel->setMinimumSize(fm.averageCharWidth() * GUI_PROCESS_INFO_WIDTH / 2, fm.lineSpacing() * GUI_PROCESS_INFO_HEIGHT);
    c.process_info_field = panel;
    c.scrollbar = named(panel->verticalScrollBar(), "scrollbar");
    // The panel spans the row of buttons below it, which takes room only while one is shown.
    grid_place(grid, panel, {0, 0, 1, 2}, STICK_ALL);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    // Shown once an analysis or a normalisation has measured a curve: opens the loudness graph.
    c.show_graph_button = make_button(g, "show_graph_button", "show_graph_button", true);
    grid_place(grid, c.show_graph_button, {1, 0}, STICK_E, {}, pad(GUI_LABEL_PADY, 0));
    c.show_graph_button->hide();
    // Shown once a normalisation has written its file: opens the folder that holds it.
    c.open_folder_button = make_button(g, "open_folder_button", "open_output_folder_button", true);
    grid_place(grid, c.open_folder_button, {1, 1}, STICK_E, pad(GUI_BUTTON_PADX, 0), pad(GUI_LABEL_PADY, 0));
    c.open_folder_button->hide();
}

// The least the panel keeps on a screen too small for the window: an analysis's result (its three
// values and where the details are) stays readable at once; the content scrolls instead.
constexpr int GUI_PROCESS_INFO_MIN_LINES = 5;

}  // namespace

void build_menu_bar(QMainWindow* window, MainControls& c) {
    c.menu_bar = new QMenuBar(window);
    c.menu_file = c.menu_bar->addMenu(QString());
    c.menu_file->setObjectName(QStringLiteral("menu_file"));
    c.menu_file->setTearOffEnabled(false);
    c.menu_file_options = add_item(c.menu_file, "menu_file_options");
    c.menu_file_batch = add_item(c.menu_file, "menu_file_batch");
    c.menu_file_batch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    c.menu_file->addSeparator();
    c.menu_file_exit = add_item(c.menu_file, "menu_file_exit");
    // QKeySequence::Quit is empty on Windows; Ctrl+Q is meant everywhere.
    c.menu_file_exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    c.menu_info = c.menu_bar->addMenu(QString());
    c.menu_info->setObjectName(QStringLiteral("menu_info"));
    c.menu_info->setTearOffEnabled(false);
    c.menu_info_about = add_item(c.menu_info, "menu_info_about");
    c.menu_info_about->setShortcut(QKeySequence(Qt::Key_F1));
    c.menu_info_updates = add_item(c.menu_info, "menu_info_updates");
    relabel_menu_bar(c);
    window->setMenuBar(c.menu_bar);
}

void relabel_menu_bar(MainControls& c) {
    c.menu_file->setTitle(get_text(QStringLiteral("menu_file")));
    c.menu_file_options->setText(get_text(QStringLiteral("menu_file_options")));
    c.menu_file_batch->setText(get_text(QStringLiteral("menu_file_batch")));
    c.menu_file_exit->setText(get_text(QStringLiteral("menu_file_exit")));
    c.menu_info->setTitle(get_text(QStringLiteral("menu_info")));
    c.menu_info_about->setText(get_text(QStringLiteral("menu_info_about")));
    c.menu_info_updates->setText(get_text(QStringLiteral("menu_info_updates")));
}

void build_content(QMainWindow* window, MainControls& c) {
    // The content scrolls only on a screen too small for it even with the panel at its least; it
    // follows the window's size otherwise, as if it were the window's own.
    auto* scroll = named(new ContentScrollArea(window), "content_scroll");
    c.content_frame = named(new QWidget(scroll), "content_frame");
    c.content_frame->setAutoFillBackground(true);
    scroll->setWidget(c.content_frame);
    window->setCentralWidget(scroll);
    c.content_grid = new QGridLayout(c.content_frame);
    QGridLayout* grid = c.content_grid;
    grid->setContentsMargins(GUI_PADX, GUI_PADY, GUI_PADX, GUI_PADY);
    grid->setSpacing(0);

    build_file_group(c);
    c.separator_line_1 = make_separator(c.content_frame, "separator_line_1");
    build_loudness_group(c);
    c.separator_line_2 = make_separator(c.content_frame, "separator_line_2");
    build_output_group(c);
    c.separator_line_3 = make_separator(c.content_frame, "separator_line_3");
    build_button_row(c);
    build_progress(c);
    build_process_group(c);

    const Cell full{0, 0, 1, 3};
    auto row = [&](int r) { return Cell{r, full.column, 1, full.column_span}; };
    grid_place(grid, c.file_frame_group, row(0), STICK_EW, {}, pad(0, GUI_PADY));
    grid_place(grid, c.separator_line_1, row(1), STICK_EW, {}, pad(GUI_PADY));
    grid_place(grid, c.loudness_settings_frame_group, row(2), STICK_EW, {}, pad(0, GUI_PADY));
    grid_place(grid, c.separator_line_2, row(3), STICK_EW, {}, pad(GUI_PADY));
    grid_place(grid, c.output_format_frame_group, row(4), STICK_EW, {}, pad(0, GUI_PADY));
    grid_place(grid, c.separator_line_3, row(5), STICK_EW, {}, pad(GUI_PADY));
    grid_place(grid, c.buttons_frame, row(6), STICK_EW, {}, pad(GUI_PADY, GUI_PADY));
    grid_place(grid, c.process_information_frame_group, row(8), STICK_ALL);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(8, 1);
}

void relabel_main_controls(MainControls& c) {
    const std::pair<QWidget*, const char*> texts[] = {
        {c.file_frame_group, "file_selection_group"},
        {c.loudness_settings_frame_group, "loudness_settings_group"},
        {c.output_format_frame_group, "output_format_group"},
        {c.process_information_frame_group, "process_information_group"},
        {c.file_label, "select_audio_file_label"},
        {c.browse_button, "browse_file_button"},
        {c.play_button, "play_audio_button"},
        {c.stop_button, "stop_audio_button"},
        {c.lufs_preset_label, "lufs_preset_label"},
        {c.true_peak_preset_label, "true_peak_preset_label"},
        {c.lufs_label, "target_lufs_label_custom"},
        {c.true_peak_label, "true_peak_label"},
        {c.output_format_label, "output_format_file_format_label"},
        {c.analyze_button, "analyze_audio_button"},
        {c.start_button, "start_normalization_button"},
        {c.cancel_button, "cancel_normalization_button"},
        {c.open_folder_button, "open_output_folder_button"},
        {c.show_graph_button, "show_graph_button"},
    };
    for (const auto& [widget, key] : texts) set_widget_text(widget, get_text(QLatin1String(key)));
    c.progressbar->setAccessibleName(get_text(QStringLiteral("progress_accessible_name")));
    // A list reads its current entry as its name: it is given its label's instead.
    for (QComboBox* list : {c.lufs_preset_combobox, c.true_peak_preset_combobox, c.output_format_combobox})
        name_list_by_its_label(list);
    c.process_info_field->setAccessibleName(i18n::without_mnemonic(get_text(QStringLiteral("process_information_group"))));
}

void panel_gives_way(const MainControls& c, QSize room) {
    QPlainTextEdit* panel = c.process_info_field;
    if (!panel || !c.content_frame) return;
    // Sideways the margins give way, the window's and its groups' (a vertical scroll bar may take
    // its width too), never a control: a cut preset name would hide what is chosen.
    const int scroll_bar = c.content_frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (c.content_frame->minimumSizeHint().width() + scroll_bar > room.width()) {
        for (QWidget* part : {c.content_frame, static_cast<QWidget*>(c.file_frame_group),
                              static_cast<QWidget*>(c.loudness_settings_frame_group),
                              static_cast<QWidget*>(c.output_format_frame_group),
                              static_cast<QWidget*>(c.process_information_frame_group)}) {
            QLayout* layout = part ? part->layout() : nullptr;
            if (!layout) continue;
            QMargins m = layout->contentsMargins();
            m.setLeft(std::min(m.left(), GUI_LABEL_PADX));
            m.setRight(std::min(m.right(), GUI_LABEL_PADX));
            layout->setContentsMargins(m);
        }
    }
    const int menu = c.menu_bar ? c.menu_bar->sizeHint().height() : 0;
    const int excess = c.content_frame->minimumSizeHint().height() + menu - room.height();
    if (excess <= 0) return;
    const int least = QFontMetrics(panel->font()).lineSpacing() * GUI_PROCESS_INFO_MIN_LINES;
    panel->setMinimumHeight(std::max(least, panel->minimumHeight() - excess));
}

}  // namespace loudwise::gui
