#include "core/batch/batch_list.h"

#include "core/loudness/file_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace loudwise::batch {

bool is_finished(RowStatus status) {
    return status == RowStatus::Done || status == RowStatus::Failed || status == RowStatus::Cancelled ||
           status == RowStatus::Skipped;
}

QString path_key(const QString& path) {
    const QFileInfo info(path);
    QString key = info.exists() ? info.canonicalFilePath() : QString();
    if (key.isEmpty()) key = QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_WIN
    key = key.toCaseFolded();
#endif
    return key;
}

AddResult BatchList::add(const QStringList& paths) {
    AddResult result;
    for (const QString& path : paths) {
        const QString key = path_key(path);
        if (key_set_.contains(key)) {
            ++result.duplicates;
            continue;
        }
        BatchRow row;
        row.id = next_id_++;
        row.input = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        rows_.push_back(std::move(row));
        keys_ << key;
        key_set_.insert(key);
        ++result.added;
    }
    return result;
}

void BatchList::remove_ids(const QList<quint64>& ids) {
    for (int i = size() - 1; i >= 0; --i) {
        if (!ids.contains(rows_[std::size_t(i)].id)) continue;
        rows_.erase(rows_.begin() + i);
        key_set_.remove(keys_.takeAt(i));
    }
}

void BatchList::clear() {
    rows_.clear();
    keys_.clear();
    key_set_.clear();
}

int BatchList::index_of(quint64 id) const {
    for (int i = 0; i < size(); ++i)
        if (rows_[std::size_t(i)].id == id) return i;
    return -1;
}

bool is_audio_file_name(const QString& name) {
    static const QStringList extensions = {QStringLiteral(".wav"), QStringLiteral(".mp3"), QStringLiteral(".flac"),
                                           QStringLiteral(".aac"), QStringLiteral(".ogg"), QStringLiteral(".m4a")};
    const QString ext = loudness::extension_of(name).toLower();
    return extensions.contains(ext);
}

namespace {

bool is_own_output(const QString& name) {
    const QString ext = loudness::extension_of(name);
    QString stem = name.left(name.size() - ext.size());
    if (stem.endsWith(loudness::TEMP_FILE_EXTENSION, Qt::CaseInsensitive))
        stem.chop(loudness::TEMP_FILE_EXTENSION.size());
    return stem.endsWith(loudness::OUTPUT_SUFFIX);
}

}  // namespace

QStringList scan_folder(const QString& folder, bool recursive, int max_files) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext() && files.size() < max_files) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (is_audio_file_name(name) && !is_own_output(name)) files << QDir::cleanPath(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace loudwise::batch
