#include "core/batch/batch_list.h"

#include "core/loudness/file_names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace loudwise::batch {

bool is_finished(RowStatus status) {
    return status == RowStatus::Done || status == RowStatus::Failed || status == RowStatus::Cancelled ||
           status == RowStatus::Skipped;
}

bool counts_as_done(RowStatus status) { return is_finished(status) && status != RowStatus::Cancelled; }

QString path_key(const QString& path) {
    const QFileInfo info(path);
    QString key = info.exists() ? info.canonicalFilePath() : QString();
    // A file that is not there yet (an output) counts by its folder's real place and its name.
    if (key.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty()) key = QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
    }
    if (key.isEmpty()) key = QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_WIN
    key = key.toCaseFolded();
#endif
    return key;
}

PathKeyIndex::Digest PathKeyIndex::digest_of(const QString& key) {
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    Digest d;
    std::memcpy(&d.high, hash.constData(), sizeof d.high);
    std::memcpy(&d.low, hash.constData() + sizeof d.high, sizeof d.low);
    return d;
}

int PathKeyIndex::insert(const QString& key, int index) {
    const auto [it, added] = keys_.emplace(digest_of(key), index);
    return added ? -1 : it->second;
}

int PathKeyIndex::find(const QString& key) const {
    const auto it = keys_.find(digest_of(key));
    return it == keys_.end() ? -1 : it->second;
}

void PathKeyIndex::clear() { keys_ = {}; }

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
                                           QStringLiteral(".aac"), QStringLiteral(".ogg"), QStringLiteral(".m4a"),
                                           QStringLiteral(".opus")};
    const QString ext = loudness::extension_of(name).toLower();
    return extensions.contains(ext);
}

QStringList scan_folder(const QString& folder, bool recursive, int max_files, bool take_outputs) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext() && files.size() < max_files) {
        const QString path = it.next();
        const QString name = it.fileName();
        const bool own = take_outputs ? loudness::is_own_temporary_name(name) : loudness::is_own_file_name(name);
        if (is_audio_file_name(name) && !own) files << QDir::cleanPath(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

CollectedInputs collect_inputs(const QStringList& paths, bool recursive, int max_files, bool take_outputs) {
    CollectedInputs result;
    PathKeyIndex seen;
    auto take = [&](const QString& file) {
        if (result.files.size() >= max_files) {
            result.too_many = true;
            return;
        }
        if (seen.insert(path_key(file), int(result.files.size())) >= 0)
            ++result.duplicates;
        else
            result.files << file;
    };
    for (const QString& path : paths) {
        if (result.too_many) break;
        if (QFileInfo(path).isDir()) {
            // One more than may be taken, so that a folder too full shows.
            for (const QString& file : scan_folder(path, recursive, max_files - int(result.files.size()) + 1, take_outputs)) take(file);
        } else {
            take(path);
        }
    }
    return result;
}

}  // namespace loudwise::batch
