#include "gui/dialogs/options_dialog.h"

#include "gui/app_state.h"
#include "gui/geometry.h"
#include "gui/grid.h"
#include "core/i18n/catalogue.h"
#include "gui/relabel.h"
#include "core/tools/tool_process.h"
#include "core/tools/tools.h"
#include "gui/desktop.h"
#include "gui/screen_fit.h"
#include "core/settings/config.h"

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
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScopeGuard>

namespace loudwise::settings {

namespace {

using app::Cell;
using app::grid_place;
using app::pad;
using i18n::get_text;

template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Groups, labels and the check box share the dialog's background; fields, list and buttons keep theirs.
void set_background(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(app::background_color));
    widget->setPalette(palette);
}

int chars_wide(const QWidget* widget, int count) { return QFontMetrics(widget->font()).averageCharWidth() * count; }

QGroupBox* make_group(QWidget* parent, const char* name, const char* caption_key, QGridLayout** grid_out) {
    auto* group = named(new QGroupBox(get_text(QLatin1String(caption_key)), parent), name);
    set_background(group);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(DIALOG_PADX_OPTIONS, DIALOG_PADY_OPTIONS, DIALOG_PADX_OPTIONS, DIALOG_PADY_OPTIONS);
    grid->setSpacing(0);
    *grid_out = grid;
    return group;
}

QLabel* make_label(QWidget* parent, const char* name, const char* key) {
    auto* label = named(new QLabel(get_text(QLatin1String(key)), parent), name);
    label->setTextFormat(Qt::PlainText);  // catalogue texts are never markup
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    set_background(label);
    return label;
}

QLineEdit* make_entry(QWidget* parent, const char* name, int width_chars) {
    auto* entry = named(new QLineEdit(parent), name);
    entry->setMinimumWidth(chars_wide(entry, width_chars) + 8);
    return entry;
}

QPushButton* make_button(QWidget* parent, const char* name, const char* key) {
    auto* button = named(new QPushButton(get_text(QLatin1String(key)), parent), name);
    // Enter in a field must not save behind the user's back.
    button->setAutoDefault(false);
    return button;
}

const app::Pad INNER_PADX = pad(DIALOG_PADX_OPTIONS);
const app::Pad INNER_PADY = pad(DIALOG_PADY_OPTIONS);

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
    // activated fires also when the entry already shown is chosen again, which reloads the language.
    QObject::connect(list, &QComboBox::activated, list,
                     [list](int index) { i18n::update_language_selection(list->itemData(index).toString()); });
    return list;
}

// The folder the tools are found in while the setting holds its default (no folder chosen yet):
// the same search the tools use; the program's own folder when they are found nowhere.
QString initial_folder_text() {
    const QString folder = app::config().ffmpeg_path();
    if (folder != CONFIG_DEFAULT_FFMPEG_PATH) return folder;
    const QFileInfo found(loudness::tool_path(loudness::Tool::Ffmpeg, folder));
    if (found.isAbsolute() && found.isFile()) return QDir::toNativeSeparators(found.absolutePath());
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

// The folder field's text when the dialog opened: Save with it unchanged leaves the tool folder alone.
constexpr const char* INITIAL_FOLDER_PROPERTY = "loudwise_initial_folder";

QDialog* build_options_dialog(QWidget* parent) {
    auto* dialog = named(new QDialog(parent), "options_dialog");
    dialog->setWindowTitle(get_text(QStringLiteral("options_dialog_title")));
    set_background(dialog);
    dialog->setAutoFillBackground(true);

    // The content scrolls only on a screen too small for it (the dialog is as tall as its content).
    auto* dialog_layout = new QVBoxLayout(dialog);
    dialog_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new app::ContentScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("options_scroll"));
    dialog_layout->addWidget(scroll);
    auto* content = named(new QWidget(scroll), "options_content");
    set_background(content);
    content->setAutoFillBackground(true);
    scroll->setWidget(content);

    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    QGridLayout* language_grid = nullptr;
    QGroupBox* language_frame = make_group(content, "language_frame", "options_language_group", &language_grid);
    QGridLayout* ffmpeg_grid = nullptr;
    QGroupBox* ffmpeg_frame = make_group(content, "ffmpeg_frame", "options_ffmpeg_path_group", &ffmpeg_grid);
    QGridLayout* log_grid = nullptr;
    QGroupBox* log_frame = make_group(content, "log_frame", "options_log_settings_group", &log_grid);
    QGridLayout* normalization_grid = nullptr;
    QGroupBox* normalization_frame =
        make_group(content, "normalization_frame", "options_normalization_group", &normalization_grid);
    QPushButton* save_button = make_button(content, "save_options_button", "options_save_button");

    const Cell full_row{0, 0, 1, 3};
    auto row = [&](int r) { return Cell{r, full_row.column, 1, full_row.column_span}; };
    grid_place(grid, language_frame, row(0), app::STICK_EW, pad(app::GUI_PADX), pad(app::GUI_PADY));
    grid_place(grid, ffmpeg_frame, row(1), app::STICK_EW, pad(app::GUI_PADX), pad(app::GUI_PADY));
    grid_place(grid, log_frame, row(2), app::STICK_EW, pad(app::GUI_PADX), pad(app::GUI_PADY));
    grid_place(grid, normalization_frame, row(3), app::STICK_EW, pad(app::GUI_PADX), pad(app::GUI_PADY));
    grid_place(grid, save_button, row(4), app::STICK_NONE, pad(0), pad(app::GUI_PADY));
    grid->setColumnStretch(1, 1);

    QLabel* language_label = make_label(language_frame, "language_label", "options_language_label");
    QComboBox* language_list = make_language_list(language_frame);
    grid_place(language_grid, language_label, {0, 0}, app::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(language_grid, language_list, {0, 1}, app::STICK_EW, INNER_PADX, INNER_PADY);

    QLabel* folder_label = make_label(ffmpeg_frame, "ffmpeg_path_label", "options_ffmpeg_path_label");
    QLineEdit* folder_input = make_entry(ffmpeg_frame, "ffmpeg_path_input", OPTIONS_FOLDER_FIELD_WIDTH);
    QPushButton* browse_button = make_button(ffmpeg_frame, "browse_ffmpeg_button", "options_browse_button");
    grid_place(ffmpeg_grid, folder_label, {0, 0}, app::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(ffmpeg_grid, folder_input, {0, 1}, app::STICK_EW, INNER_PADX, INNER_PADY);
    grid_place(ffmpeg_grid, browse_button, {0, 2}, app::STICK_NONE, INNER_PADX, INNER_PADY);

    QLabel* size_label = make_label(log_frame, "log_size_label", "options_log_size_label");
    QLineEdit* size_input = make_entry(log_frame, "log_size_input", OPTIONS_SIZE_FIELD_WIDTH);
    size_input->setMaximumWidth(size_input->minimumWidth());
    auto* single_check = named(new QCheckBox(get_text(QStringLiteral("options_log_single_entry_check")), log_frame),
                               "single_log_check");
    set_background(single_check);
    grid_place(log_grid, size_label, {0, 0}, app::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(log_grid, size_input, {0, 1}, app::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(log_grid, single_check, {1, 0, 1, 2}, app::STICK_W, INNER_PADX, INNER_PADY);

    auto make_check = [&](const char* name, const char* key, bool checked) {
        auto* check = named(new QCheckBox(get_text(QLatin1String(key)), normalization_frame), name);
        set_background(check);
        check->setChecked(checked);
        return check;
    };
    grid_place(normalization_grid,
               make_check("two_pass_check", "options_two_pass_check", app::config().two_pass_enabled()), {0, 0},
               app::STICK_W, INNER_PADX, INNER_PADY);
    grid_place(normalization_grid,
               make_check("verify_output_check", "options_verify_output_check", app::config().verify_output_enabled()),
               {1, 0}, app::STICK_W, INNER_PADX, INNER_PADY);
    normalization_grid->setColumnStretch(1, 1);

    // No column inside the groups takes extra width: a trailing empty column absorbs it, so the
    // controls keep their sizes and stay at the left.
    language_grid->setColumnStretch(2, 1);
    ffmpeg_grid->setColumnStretch(3, 1);
    log_grid->setColumnStretch(2, 1);

    folder_input->setText(initial_folder_text());
    dialog->setProperty(INITIAL_FOLDER_PROPERTY, folder_input->text());
    language_label->setBuddy(language_list);
    // A list reads its current entry as its name: it takes its label's.
    language_list->setAccessibleName(i18n::without_mnemonic(language_label->text()));
    folder_label->setBuddy(folder_input);
    size_label->setBuddy(size_input);
    size_input->setText(QString::number(app::config().log_file_size_kb()));
    single_check->setChecked(app::config().single_log_entry_enabled());
    update_log_size_state(single_check->isChecked(), size_input);

    QObject::connect(single_check, &QCheckBox::toggled, size_input,
                     [size_input](bool checked) { update_log_size_state(checked, size_input); });
    QObject::connect(browse_button, &QPushButton::clicked, dialog, [] { browse_ffmpeg_path(); });
    QObject::connect(save_button, &QPushButton::clicked, dialog, [] { save_and_close_options(); });
    return dialog;
}

// Centred on the main window's inner area by the nominal dialog size; only the position is set.
void place_on_window(QDialog* dialog, const QWidget* window) {
    const QRect area = window->geometry();
    dialog->move(app::centred_origin(area.x(), area.y(), area.width(), area.height(), DIALOG_WIDTH_OPTIONS,
                                     DIALOG_HEIGHT_OPTIONS));
}

template <typename W>
W* part_of_open_dialog(const char* name) {
    QWidget* dialog = i18n::open_options_dialog();
    return dialog ? dialog->findChild<W*>(QLatin1String(name)) : nullptr;
}


// Runs `program -version` and waits for it on this thread. False when it cannot be started (for any
// reason), exits other than normally with 0, or is still running after the time limit (then killed).
bool probing = false;  // a probe runs: Save waits for it and is not started again

// Runs the probe on a thread of its own and keeps the dialog responsive meanwhile.
bool tool_answers_probe(const QString& program) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    probing = true;
    const auto restore = qScopeGuard([] {
        probing = false;
        QApplication::restoreOverrideCursor();
    });
    // An absolute path, so a bare name is never looked up on the search path instead.
    const QString path = QFileInfo(program).absoluteFilePath();
    bool answers = false;
    QEventLoop loop;
    QThread* thread = QThread::create([&answers, path] { answers = loudness::probe_tool(path, OPTIONS_PROBE_TIMEOUT_MS); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();  // it has finished: the probe's own time limit bounds this
    delete thread;
    return answers;
}

void show_error(QWidget* dialog, const char* title_key, const QString& text) {
    platform::desktop().show_error(dialog, get_text(QLatin1String(title_key)), text);
}

}  // namespace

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

void browse_ffmpeg_path() {
    QWidget* dialog = i18n::open_options_dialog();
    auto* folder_input = part_of_open_dialog<QLineEdit>("ffmpeg_path_input");
    if (!folder_input) return;
    const QString chosen =
        platform::desktop().choose_folder(dialog, get_text(QStringLiteral("options_ffmpeg_path_dialog_title")));
    if (!chosen.isEmpty()) folder_input->setText(QDir::toNativeSeparators(chosen));
}

void save_and_close_options() {
    if (probing) return;
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(i18n::open_options_dialog());
    auto* folder_input = part_of_open_dialog<QLineEdit>("ffmpeg_path_input");
    auto* size_input = part_of_open_dialog<QLineEdit>("log_size_input");
    auto* single_check = part_of_open_dialog<QCheckBox>("single_log_check");
    auto* language_list = part_of_open_dialog<QComboBox>("language_combobox");
    auto* two_pass_check = part_of_open_dialog<QCheckBox>("two_pass_check");
    auto* verify_check = part_of_open_dialog<QCheckBox>("verify_output_check");
    if (!dialog || !folder_input || !size_input || !single_check || !language_list || !two_pass_check || !verify_check)
        return;
    Config& config = app::config();

    // A folder field left as it was shown keeps the tool folder as it is (also the search of an
    // unset one), so a user who only changes the language need not pass the tool check.
    const QString folder = folder_input->text();
    if (folder != dialog->property(INITIAL_FOLDER_PROPERTY).toString()) {
        // The folder text as typed (blanks kept), joined with the tool's name, must hold a tool that answers.
        const loudness::PathRule rule = loudness::native_path_rule();
        const QString tool =
            loudness::join_tool_path(folder, loudness::executable_name(loudness::Tool::Ffmpeg, rule), rule);
        if (!QFileInfo::exists(tool)) {
            show_error(dialog, "options_error_invalid_ffmpeg_path_title",
                       get_text(QStringLiteral("options_error_invalid_ffmpeg_path_message")));
            return;
        }
        const bool answers = tool_answers_probe(tool);
        if (!dialog || !dialog->isVisible()) return;  // closed while the probe ran: nothing is saved
        if (!answers) {
            show_error(dialog, "options_error_ffmpeg_executable_title",
                       get_text(QStringLiteral("options_error_ffmpeg_executable_message")));
            return;
        }
        // The tested folder is in force from here on, even if the size is rejected below.
        config.set_ffmpeg_path(folder);
        dialog->setProperty(INITIAL_FOLDER_PROPERTY, folder);
    }

    // A checked box leaves the size alone, whatever the field holds.
    const bool single_entry = single_check->isChecked();
    if (!single_entry) {
        const std::optional<qint64> size = parse_whole_number(size_input->text());
        if (!size) {
            show_error(dialog, "options_error_invalid_log_size_title",
                       get_text(QStringLiteral("options_error_invalid_log_size_integer_message")));
            return;
        }
        if (*size <= 0) {
            show_error(dialog, "options_error_invalid_log_size_title",
                       get_text(QStringLiteral("options_error_invalid_log_size_positive_message")));
            return;
        }
        if (*size > MAX_LOG_FILE_SIZE_KB) {
            show_error(dialog, "options_error_invalid_log_size_title",
                       get_text(QStringLiteral("options_error_invalid_log_size_maximum_message"),
                                {{QStringLiteral("max_size_kb"), QString::number(MAX_LOG_FILE_SIZE_KB)}}));
            return;
        }
        config.set_log_file_size_kb(*size);
    }

    config.set_single_log_entry_enabled(single_entry);
    config.set_two_pass_enabled(two_pass_check->isChecked());
    config.set_verify_output_enabled(verify_check->isChecked());
    i18n::current_language() = language_list->currentData().toString();
    QString error;
    if (!config.save_options(&error)) {
        // The values stored above stay in force; the user may correct the cause and save again.
        show_error(dialog, "options_error_save_failed_title",
                   get_text(QStringLiteral("options_error_save_failed_message"), {{QStringLiteral("error"), error}}));
        return;
    }

    // Save loads no catalogue: this shows the one already loaded with the settings now stored.
    i18n::apply_language(QStringLiteral("options"));
    i18n::apply_language(QStringLiteral("main"));
    dialog->accept();
}

void show_options_dialog() {
    QMainWindow* window = app::app().window;
    if (!window) return;
    if (QWidget* open = i18n::open_options_dialog()) {
        open->raise();
        open->activateWindow();
        return;
    }
    QPointer<QDialog> dialog = build_options_dialog(window);
    // As large as its content (the toolkit would cap a first size at two thirds of the screen);
    // fitting it onto a small screen comes after, and then the content scrolls.
    dialog->resize(dialog->sizeHint());
    place_on_window(dialog, window);
    app::keep_on_screen(dialog);
    i18n::register_options_dialog(dialog);
    // Application-modal: the main window and its menus take no input until the dialog has closed.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->exec();
    i18n::unregister_options_dialog(dialog);
    delete dialog.data();
}

}  // namespace loudwise::settings
