#include "gui/playback.h"

#include "gui/activity.h"
#include "gui/app_state.h"
#include "gui/main_window.h"
#include "core/i18n/catalogue.h"
#include "core/tools/tool_process.h"
#include "core/tools/tools.h"
#include "core/loudness/file_names.h"
#include "gui/desktop.h"
#include "gui/remembered_state.h"
#include "gui/batch/batch_window.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace loudwise::loudness {

using i18n::get_text;

namespace {

// Names (catalogue keys) and Qt patterns of the chooser's filters, in the order offered.
struct FileFilter {
    const char* name_key;
    const char* patterns;
};
constexpr FileFilter FILE_DIALOG_FILTERS[] = {
    {"file_dialog_audio_files", "*.wav *.mp3 *.flac *.aac *.ogg *.m4a"},
    {"file_dialog_wav_files", "*.wav"},
    {"file_dialog_mp3_files", "*.mp3"},
    {"file_dialog_flac_files", "*.flac"},
    {"file_dialog_aac_files", "*.aac *.m4a"},
    {"file_dialog_ogg_files", "*.ogg"},
    {"file_dialog_all_files", "*.*"},
};
// QFileDialog::setDefaultSuffix takes the extension without its dot.
const QString FILE_DIALOG_DEFAULT_SUFFIX = QStringLiteral("wav");
// How much of a dragged text is read for paths.
constexpr qsizetype DROPPED_TEXT_MAX_CHARS = 64 * 1024;

// Each preview child carries a serial number, so a late reset can tell its child from a newer one
// even after the old QProcess has been deleted and its address reused.
constexpr const char* PREVIEW_ID_PROPERTY = "loudwise_preview_id";
quint64 last_preview_id = 0;

quint64 preview_id(const QProcess* child) { return child->property(PREVIEW_ID_PROPERTY).toULongLong(); }

// Returns the controls to idle after preview `id` has ended, unless a newer preview is recorded by then.
void post_reset_after(quint64 id) {
    app::post_to_gui(
        [id] {
            const QProcess* recorded = app::app().playback_process;
            if (recorded && preview_id(recorded) != id) return;
            app::_reset_playback_buttons();
        },
        0);
}

// What QProcess is to start for the tool path: what lies at that path itself when something does
// (QProcess would look a bare name up on PATH only), otherwise the name as found on PATH.
QString program_for(const QString& tool) {
    const QFileInfo info(tool);
    return info.exists() ? info.absoluteFilePath() : tool;
}

}  // namespace

QStringList file_dialog_filters() {
    QStringList filters;
    for (const FileFilter& f : FILE_DIALOG_FILTERS)
        filters << get_text(QLatin1String(f.name_key)) + QStringLiteral(" (") + QLatin1String(f.patterns) +
                       QLatin1Char(')');
    return filters;
}

void browse_file() {
    stop_audio();
    app::App& a = app::app();
    const QString chosen = platform::desktop().choose_open_file(
        a.window, get_text(QStringLiteral("file_dialog_title")), file_dialog_filters(), FILE_DIALOG_DEFAULT_SUFFIX,
        app::remembered_browse_folder());
    if (chosen.isEmpty()) return;  // cancelled
    a.controls.file_input->setText(QDir::toNativeSeparators(chosen));
    a.controls.play_button->setEnabled(true);
    a.controls.stop_button->setEnabled(false);
    app::remember_browse_folder(QFileInfo(chosen).absolutePath());
}

QString source_file() {
    QLineEdit* field = app::app().controls.file_input;
    if (!field) return {};
    const QString path = source_path_from_text(field->text());
    if (path != field->text()) field->setText(path);
    return path;
}

void set_source_file(const QString& path) {
    QLineEdit* field = app::app().controls.file_input;
    if (!field) return;
    field->setText(source_path_from_text(path));
    field->setFocus(Qt::OtherFocusReason);
}

bool source_file_usable(const QString& file) {
    const QFileInfo info(file);
    if (info.isFile()) return true;
    QWidget* window = app::app().window;
    const QString name = QDir::toNativeSeparators(file);
    if (!info.exists())
        platform::desktop().show_error(window, get_text(QStringLiteral("source_file_missing_title")),
                                       get_text(QStringLiteral("source_file_missing_message"), {{QStringLiteral("filename"), name}}));
    else
        platform::desktop().show_error(window, get_text(QStringLiteral("source_file_missing_title")),
                                       get_text(QStringLiteral("source_file_not_a_file_message"), {{QStringLiteral("filename"), name}}));
    return false;
}

bool file_field_holds_file() {
    const QLineEdit* field = app::app().controls.file_input;
    if (!field) return false;
    const QString path = source_path_from_text(field->text());
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void update_play_button() {
    app::App& a = app::app();
    if (!a.controls.play_button || a.playback_process || a.running_job != app::Job::None) return;
    a.controls.play_button->setEnabled(file_field_holds_file());
}

QStringList dropped_files(const QMimeData* data) {
    QStringList files;
    if (!data) return files;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << QDir::toNativeSeparators(url.toLocalFile());
        return files;
    }
    if (data->hasText()) {
        // Bounded: a drag of a whole document is no list of files.
        const QStringList lines = data->text().left(DROPPED_TEXT_MAX_CHARS).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QString path = source_path_from_text(line);
            if (!path.isEmpty() && QFileInfo::exists(path)) files << path;
        }
    }
    return files;
}

void take_dropped_files(const QStringList& files) {
    // One file is the source file; several, or a folder, are a batch for the batch window.
    if (files.size() == 1 && QFileInfo(files.first()).isFile())
        set_source_file(files.first());
    else if (!files.isEmpty())
        app::open_batch_window(files);
}

void play_audio() {
    app::App& a = app::app();
    const QString file = source_file();
    if (file.isEmpty()) return;
    stop_audio();

    const QString tool = tool_path(Tool::Ffplay, app::config().ffmpeg_path());
    if (!tool_exists(tool)) {
        platform::desktop().show_error(a.window, get_text(QStringLiteral("play_error_ffplay_not_found_title")),
                                       get_text(QStringLiteral("play_error_ffplay_not_found_message")));
        return;
    }

    auto* child = new QProcess(a.window);
    const quint64 id = ++last_preview_id;
    child->setProperty(PREVIEW_ID_PROPERTY, id);
    child->setProgram(program_for(tool));
    child->setArguments(preview_arguments(file));
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardOutputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    child->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    // The playback monitor. Whatever ended the child (end of file, a file it cannot play, Stop),
    // finished follows; only then may the QProcess go, as destroying a running one blocks.
    QObject::connect(child, &QProcess::finished, child, [child, id] {
        post_reset_after(id);
        child->deleteLater();
    });
    // A crash after the start is reported here too; a second reset finds the controls idle already.
    QObject::connect(child, &QProcess::errorOccurred, child, [id](QProcess::ProcessError error) {
        if (error == QProcess::Crashed) post_reset_after(id);
    });

    child->start();
    if (!child->waitForStarted(-1)) {
        const QString reason = child->errorString();
        delete child;  // never started, so nothing to wait for
        platform::desktop().show_error(a.window, PLAYBACK_ERROR_TITLE, PLAYBACK_ERROR_TEXT_PREFIX + reason);
        return;
    }
    a.playback_process = child;
    app::enter_playing_state();
}

void stop_audio() {
    app::App& a = app::app();
    QProcess* child = a.playback_process;
    if (!child) return;
    // Killed rather than asked, so it is gone at once; a child that has just ended needs nothing.
    if (child->state() != QProcess::NotRunning) child->kill();
    a.playback_process = nullptr;
    post_reset_after(preview_id(child));
}

}  // namespace loudwise::loudness
