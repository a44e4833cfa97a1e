#include "gui/dialogs/options_dialog.h"

#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/settings/config.h"
#include "core/tools/tool_process.h"
#include "core/tools/tools.h"
#include "gui/desktop.h"
#include "gui/geometry.h"
#include "gui/grid.h"
#include "gui/relabel.h"
#include "gui/screen_fit.h"
#include "gui/style.h"
#include "gui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScopeGuard>

namespace loudwise::gui {

namespace {

using gui::Cell;
using gui::grid_place;
using gui::pad;
using i18n::get_text;

// Groups, labels and the check box share the dialog's background; fields, list and buttons keep theirs.
template <typename W>
W* with_background(W* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(background_color));
    widget->setPalette(palette);
    return widget;
}

const QMargins GROUP_INNER{DIALOG_PADX_OPTIONS, DIALOG_PADY_OPTIONS, DIALOG_PADX_OPTIONS, DIALOG_PADY_OPTIONS};

const gui::Pad INNER_PADX = pad(DIALOG_PADX_OPTIONS);
const gui::Pad INNER_PADY = pad(DIALOG_PADY_OPTIONS);

// The language list offers the three codes; a code from a hand-edited options.ini is added so it
// shows and is saved back unchanged until another entry is chosen. Each entry holds its code as data.
QComboBox* make_language_list(QWidget* parent) {
    auto* list = named(new QComboBox(parent), "language_combobox");
    list->setEditable(false);
    for (const QString& code : i18n::LANGUAGE_CODES_LIST) list->addItem(code, code);
    const QString current = i18n::current_language();
    if (list->findData(current) < 0) list->addItem(current, current);
    list->setCurrentIndex(list->findData(current));
    relabel_language_list(list);
    list->setMinimumContentsLength(OPTIONS_LANGUAGE_LIST_WIDTH);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return list;
}

// The folder the tools are found in while the setting holds its default (no folder chosen yet):
// the same search the tools use; the program's own folder when they are found nowhere.
QString initial_folder_text(const settings::Config& config) {
    const QString folder = config.ffmpeg_path();
    if (folder != settings::CONFIG_DEFAULT_FFMPEG_PATH) return folder;
    const QFileInfo found(tools::tool_path(tools::Tool::Ffmpeg, folder));
    if (found.isAbsolute() && found.isFile()) return QDir::toNativeSeparators(found.absolutePath());
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent, settings::Config& config) : QDialog(parent), config_(config) {
    QDialog* dialog = named(this, "options_dialog");
    dialog->setWindowTitle(get_text(QStringLiteral("options_dialog_title")));
    with_background(dialog);
    dialog->setAutoFillBackground(true);

    // The content scrolls only on a screen too small for it (the dialog is as tall as its content).
    auto* dialog_layout = new QVBoxLayout(dialog);
    dialog_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new gui::ContentScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("options_scroll"));
    dialog_layout->addWidget(scroll);
    auto* content = named(new QWidget(scroll), "options_content");
    with_background(content);
    content->setAutoFillBackground(true);
    scroll->setWidget(content);

    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto group = [content](const char* name, const char* caption_key, QGridLayout** grid_out) {
        return with_background(make_group(content, name, caption_key, grid_out, GROUP_INNER));
    };
    QGridLayout* language_grid = nullptr;
    QGroupBox* language_frame = group("language_frame", "options_language_group", &language_grid);
    QGridLayout* ffmpeg_grid = nullptr;
    QGroupBox* ffmpeg_frame = group("ffmpeg_frame", "options_ffmpeg_path_group", &ffmpeg_grid);
    QGridLayout* log_grid = nullptr;
    QGroupBox* log_frame = group("log_frame", "options_log_settings_group", &log_grid);
    QGridLayout* normalization_grid = nullptr;
    QGroupBox* normalization_frame = group("normalization_frame", "options_normalization_group", &normalization_grid);
    QPushButton* save_button = make_button(content, "save_options_button", "options_save_button");

    const Cell full_row{0, 0, 1, 3};
    auto row = [&](int r) { return Cell{r, full_row.column, 1, full_row.column_span}; };
    grid_place(grid, language_frame, row(0), gui::STICK_EW, pad(gui::GUI_PADX), pad(gui::GUI_PADY));
    grid_place(grid, ffmpeg_frame, row(1), gui::STICK_EW, pad(gui::GUI_PADX), pad(gui::GUI_PADY));
    grid_place(grid, log_frame, row(2), gui::STICK_EW, pad(gui::GUI_PADX), pad(gui::GUI_PADY));
    grid_place(grid, normalization_frame, row(3), gui::STICK_EW, pad(gui::GUI_PADX), pad(gui::GUI_PADY));
    grid_place(grid, save_button, row(4), gui::STICK_NONE, pad(0), pad(gui::GUI_PADY));
    grid->setColumnStretch(1, 1);

    QLabel* language_label = with_background(make_label(language_frame, "language_label", "options_language_label"));
    QComboBox* language_list = make_language_list(language_frame);
    grid_place(language_grid, language_label, {0, 0}, gui::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(language_grid, language_list, {0, 1}, gui::STICK_EW, INNER_PADX, INNER_PADY);

    QLabel* folder_label =
        with_background(make_label(ffmpeg_frame, "ffmpeg_path_label", "options_ffmpeg_path_label"));
    QLineEdit* folder_input =
        make_entry(ffmpeg_frame, "ffmpeg_path_input", OPTIONS_FOLDER_FIELD_WIDTH, EntryWidth::AtLeast);
    QPushButton* browse_button = make_button(ffmpeg_frame, "browse_ffmpeg_button", "options_browse_button");
    grid_place(ffmpeg_grid, folder_label, {0, 0}, gui::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(ffmpeg_grid, folder_input, {0, 1}, gui::STICK_EW, INNER_PADX, INNER_PADY);
    grid_place(ffmpeg_grid, browse_button, {0, 2}, gui::STICK_NONE, INNER_PADX, INNER_PADY);

    QLabel* size_label = with_background(make_label(log_frame, "log_size_label", "options_log_size_label"));
    QLineEdit* size_input = make_entry(log_frame, "log_size_input", OPTIONS_SIZE_FIELD_WIDTH, EntryWidth::AtLeast);
    size_input->setMaximumWidth(size_input->minimumWidth());
    auto* single_check = with_background(named(
        new QCheckBox(get_text(QStringLiteral("options_log_single_entry_check")), log_frame), "single_log_check"));
    grid_place(log_grid, size_label, {0, 0}, gui::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(log_grid, size_input, {0, 1}, gui::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(log_grid, single_check, {1, 0, 1, 2}, gui::STICK_W, INNER_PADX, INNER_PADY);

    auto make_check = [&](const char* name, const char* key, bool checked) {
        auto* check = named(new QCheckBox(get_text(QLatin1String(key)), normalization_frame), name);
        with_background(check);
        check->setChecked(checked);
        return check;
    };
    grid_place(normalization_grid,
               two_pass_check_ = make_check("two_pass_check", "options_two_pass_check", config_.two_pass_enabled()),
               {0, 0}, gui::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(normalization_grid,
               verify_check_ =
                   make_check("verify_output_check", "options_verify_output_check", config_.verify_output_enabled()),
               {1, 0}, gui::STICK_W, INNER_PADX, INNER_PADY);
    normalization_grid->setColumnStretch(1, 1);

    // No column inside the groups takes extra width: a trailing empty column absorbs it, so the
    // controls keep their sizes and stay at the left.
    language_grid->setColumnStretch(2, 1);
    ffmpeg_grid->setColumnStretch(3, 1);
    log_grid->setColumnStretch(2, 1);

    folder_input->setText(initial_folder_text(config_));
    initial_folder_ = folder_input->text();
    language_label->setBuddy(language_list);
    // A list reads its current entry as its name: it takes its label's.
    language_list->setAccessibleName(i18n::without_mnemonic(language_label->text()));
    folder_label->setBuddy(folder_input);
    size_label->setBuddy(size_input);
    size_input->setText(QString::number(config_.log_file_size_kb()));
    single_check->setChecked(config_.single_log_entry_enabled());
    update_log_size_state(single_check->isChecked(), size_input);
    language_list_ = language_list;
    folder_input_ = folder_input;
    size_input_ = size_input;
    single_check_ = single_check;

    // activated fires also when the entry already shown is chosen again, which reloads the language.
    connect(language_list, &QComboBox::activated, this,
            [this, language_list](int index) { emit language_chosen(language_list->itemData(index).toString()); });
    connect(single_check, &QCheckBox::toggled, size_input,
            [size_input](bool checked) { update_log_size_state(checked, size_input); });
    connect(browse_button, &QPushButton::clicked, this, [this] { browse_ffmpeg_path(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save_and_close_options(); });
}

void OptionsDialog::place_on(const QWidget* window) {
    // As large as its content (the toolkit would cap a first size at two thirds of the screen);
    // fitting it onto a small screen comes after, and then the content scrolls.
    resize(sizeHint());
    // Centred on the window's inner area by the nominal dialog size; only the position is set.
    const QRect area = window->geometry();
    move(gui::centred_origin(area.x(), area.y(), area.width(), area.height(), DIALOG_WIDTH_OPTIONS,
                             DIALOG_HEIGHT_OPTIONS));
    gui::keep_on_screen(this, gui::usable_area());
}

bool OptionsDialog::tool_answers_probe(const QString& program) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    probing_ = true;
    QPointer<OptionsDialog> self(this);
    const auto restore = qScopeGuard([self] {
        if (self) self->probing_ = false;
        QApplication::restoreOverrideCursor();
    });
    // An absolute path, so a bare name is never looked up on the search path instead.
    const QString path = QFileInfo(program).absoluteFilePath();
    bool answers = false;
    QEventLoop loop;
    QThread* thread = QThread::create([&answers, path] { answers = tools::probe_tool(path, OPTIONS_PROBE_TIMEOUT_MS); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();  // it has finished: the probe's own time limit bounds this
    delete thread;
    return answers;
}

namespace {

void show_error(QWidget* dialog, const char* title_key, const QString& text) {
    gui::desktop().show_error(dialog, get_text(QLatin1String(title_key)), text);
}

}  // namespace

void relabel_options_dialog(QWidget* dialog) {
    dialog->setWindowTitle(get_text(QStringLiteral("options_dialog_title")));
    static const std::pair<const char*, const char*> texts[] = {
        {"language_frame", "options_language_group"},
        {"ffmpeg_frame", "options_ffmpeg_path_group"},
        {"log_frame", "options_log_settings_group"},
        {"language_label", "options_language_label"},
        {"ffmpeg_path_label", "options_ffmpeg_path_label"},
        {"single_log_check", "options_log_single_entry_check"},
        {"log_size_label", "options_log_size_label"},
        {"browse_ffmpeg_button", "options_browse_button"},
        {"save_options_button", "options_save_button"},
        {"normalization_frame", "options_normalization_group"},
        {"two_pass_check", "options_two_pass_check"},
        {"verify_output_check", "options_verify_output_check"},
    };
    for (const auto& [name, key] : texts) {
        auto* widget = dialog->findChild<QWidget*>(QLatin1String(name));
        if (!widget) return;  // the widgets after a missing one keep their texts
        gui::set_widget_text(widget, get_text(QLatin1String(key)));
    }
    if (auto* list = dialog->findChild<QComboBox*>(QStringLiteral("language_combobox"))) {
        relabel_language_list(list);
        gui::name_list_by_its_label(list);
    }
}

void relabel_language_list(QComboBox* list) {
    for (int i = 0; i < list->count(); ++i) {
        const QString code = list->itemData(i).toString();
        const QString name_key = QStringLiteral("options_language_name_") + code;
        // Codes stay first, so each entry is found by its code in any language.
        list->setItemText(i, i18n::has_text(name_key) ? code + QStringLiteral(" \u2013 ") + get_text(name_key) : code);
    }
}

void update_log_size_state(bool check_variable, QLineEdit* size_input_field) {
    if (size_input_field) size_input_field->setEnabled(!check_variable);
}

void OptionsDialog::browse_ffmpeg_path() {
    const QString chosen =
        gui::desktop().choose_folder(this, get_text(QStringLiteral("options_ffmpeg_path_dialog_title")));
    if (!chosen.isEmpty()) folder_input_->setText(QDir::toNativeSeparators(chosen));
}

void OptionsDialog::save_and_close_options() {
    if (probing_) return;
    QPointer<OptionsDialog> dialog(this);

    // A folder field left as it was shown keeps the tool folder as it is (also the search of an
    // unset one), so a user who only changes the language need not pass the tool check.
    const QString folder = folder_input_->text();
    if (folder != initial_folder_) {
        // The folder text as typed (blanks kept), joined with the tool's name, must hold a tool that answers.
        const tools::PathRule rule = tools::native_path_rule();
        const QString tool =
            tools::join_tool_path(folder, tools::executable_name(tools::Tool::Ffmpeg, rule), rule);
        if (!QFileInfo::exists(tool)) {
            show_error(this, "options_error_invalid_ffmpeg_path_title",
                       get_text(QStringLiteral("options_error_invalid_ffmpeg_path_message")));
            return;
        }
        const bool answers = tool_answers_probe(tool);
        if (!dialog || !dialog->isVisible()) return;  // closed while the probe ran: nothing is saved
        if (!answers) {
            show_error(this, "options_error_ffmpeg_executable_title",
                       get_text(QStringLiteral("options_error_ffmpeg_executable_message")));
            return;
        }
        // The tested folder is in force from here on, even if the size is rejected below.
        config_.set_ffmpeg_path(folder);
        initial_folder_ = folder;
    }

    // A checked box leaves the size alone, whatever the field holds.
    const bool single_entry = single_check_->isChecked();
    if (!single_entry) {
        const std::optional<qint64> size = settings::parse_whole_number(size_input_->text());
        if (!size) {
            show_error(this, "options_error_invalid_log_size_title",
                       get_text(QStringLiteral("options_error_invalid_log_size_integer_message")));
            return;
        }
        if (*size <= 0) {
            show_error(this, "options_error_invalid_log_size_title",
                       get_text(QStringLiteral("options_error_invalid_log_size_positive_message")));
            return;
        }
        if (*size > settings::MAX_LOG_FILE_SIZE_KB) {
            show_error(this, "options_error_invalid_log_size_title",
                       get_text(QStringLiteral("options_error_invalid_log_size_maximum_message"),
                                {{QStringLiteral("max_size_kb"), QString::number(settings::MAX_LOG_FILE_SIZE_KB)}}));
            return;
        }
        config_.set_log_file_size_kb(*size);
    }

    config_.set_single_log_entry_enabled(single_entry);
    config_.set_two_pass_enabled(two_pass_check_->isChecked());
    config_.set_verify_output_enabled(verify_check_->isChecked());
    i18n::current_language() = language_list_->currentData().toString();
    QString error;
    if (!config_.save_options(&error)) {
        // The values stored above stay in force; the user may correct the cause and save again.
        show_error(this, "options_error_save_failed_title",
                   get_text(QStringLiteral("options_error_save_failed_message"), {{QStringLiteral("error"), error}}));
        return;
    }

    // Save loads no catalogue: the opener re-labels with the one already loaded and the settings now stored.
    emit saved();
    if (dialog) accept();
}

}  // namespace loudwise::gui
