#pragma once
// Writes the loudness of a track (and of its album) into the file's tags, so that players can
// level it without the audio being touched. Guarantees:
// - the original is only read until a tagged copy has been written beside it, read back and found
//   to hold the new tags and everything the original held (other tags, pictures, the audio's
//   properties); then the copy replaces it in one rename, so a crash leaves either the old file
//   or the new one, never a part of either;
// - the replaced file keeps its permissions; its modification time is the time of the tagging,
//   since its content changed (backups and players' libraries go by that time to find the new tags);
// - on any failure the file is left byte for byte as it was, and the copy is removed.
// A file is tagged at its real place when its path is a link; the link stays.

#include "core/tags/tag_values.h"

#include <QMap>
#include <QString>

namespace loudwise::tags {

enum class TagStatus {
    Written,      // the tags were written
    Skipped,      // the file already holds loudness tags for this reference
    Unsupported,  // the format carries no loudness tags here (".aac", ".aiff", ...)
    Failed,       // not written; the message says why
};

struct TagRequest {
    QString path;
    TagValues values;
    bool force = false;  // write even when the file holds tags for this reference already
};

struct TagResult {
    TagStatus status = TagStatus::Failed;
    QString message;                 // why it was skipped, unsupported or failed (from the catalogue)
    QString format;                  // "MP3, ID3v2.3", "FLAC", ... once the file was read
    QMap<QString, QString> written;  // the loudness fields the file holds now, when written
};

// What a file's loudness tags are before anything is measured: whether the file needs tagging.
enum class TagCheck {
    Unsupported,  // no loudness tags in this format
    Unreadable,   // not found, or not readable as its format
    Tagged,       // tags for this reference (with album tags when asked) are there
    Untagged,     // none, only some, or stale ones
};
TagCheck check_loudness_tags(const QString& path, bool album);
// Why a file that check found is not tagged, in the catalogue's words; empty for Untagged.
QString tag_check_message(const QString& path, TagCheck check);

TagResult write_loudness_tags(const TagRequest& request);

}  // namespace loudwise::tags
