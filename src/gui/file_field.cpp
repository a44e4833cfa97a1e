#include "gui/file_field.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "gui/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace loudwise::gui {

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
// How much of a dragged text is read for paths.
constexpr qsizetype DROPPED_TEXT_MAX_CHARS = 64 * 1024;

}  // namespace

QStringList file_dialog_filters() {
    QStringList filters;
    for (const FileFilter& f : FILE_DIALOG_FILTERS)
        filters << get_text(QLatin1String(f.name_key)) + QStringLiteral(" (") + QLatin1String(f.patterns) +
                       QLatin1Char(')');
    return filters;
}

QString source_file(QLineEdit* field) {
    const QString path = loudness::source_path_from_text(field->text());
    if (path != field->text()) field->setText(path);
    return path;
}

void set_source_file(QLineEdit* field, const QString& path) {
    field->setText(loudness::source_path_from_text(path));
    field->setFocus(Qt::OtherFocusReason);
}

bool file_field_holds_file(const QLineEdit* field) {
    const QString path = loudness::source_path_from_text(field->text());
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool source_file_usable(const QString& file, QWidget* parent) {
    const QFileInfo info(file);
    if (info.isFile()) return true;
    const QString name = QDir::toNativeSeparators(file);
    const QString text_key = info.exists() ? QStringLiteral("source_file_not_a_file_message")
                                           : QStringLiteral("source_file_missing_message");
    gui::desktop().show_error(parent, get_text(QStringLiteral("source_file_missing_title")),
                                   get_text(text_key, {{QStringLiteral("filename"), name}}));
    return false;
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
            const QString path = loudness::source_path_from_text(line);
            if (!path.isEmpty() && QFileInfo::exists(path)) files << path;
        }
    }
    return files;
}

}  // namespace loudwise::gui
