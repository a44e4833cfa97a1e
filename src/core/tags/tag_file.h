#pragma once
// One audio file's tags through TagLib, the same few operations for every format that carries
// loudness tags: read the loudness fields, replace them all, save, and take a snapshot of
// everything else (other tags, pictures, the audio's properties) to check that nothing else changed.
// TagLib's types stay inside the .cpp.

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace loudwise::tags {

// Where the tags go: MP3 and WAV an ID3v2 tag (TXXX frames; in WAV its "id3 " chunk), FLAC, Ogg
// Vorbis and Opus their Vorbis comments, M4A freeform "----:com.apple.iTunes:" items.
enum class TagFormat { Mp3, Flac, OggVorbis, Opus, Mp4, Wav };

// The formats a file's extension may stand for, in the order they are tried (".ogg" holds Vorbis
// or Opus); empty for an extension that carries no loudness tags here (".aac", ".aiff", ...).
QList<TagFormat> formats_for_extension(const QString& extension);

// "MP3", "FLAC", "Ogg Vorbis", "Opus", "M4A", "WAV".
QString tag_format_name(TagFormat format);

// Everything a tagging must leave as it was.
struct TagSnapshot {
    // Each tag block's fields but the loudness keys, by block ("ID3v2", "APE", "ID3v1", "INFO",
    // "Vorbis comment", "MP4"); a block the file does not have is absent.
    QMap<QString, QMap<QString, QStringList>> blocks;
    int pictures = 0;
    qint64 picture_bytes = 0;
    int sample_rate = 0;
    int channels = 0;
    int length_ms = 0;
    bool operator==(const TagSnapshot&) const = default;
    // What differs from `other`, for a message; empty when equal.
    QString difference(const TagSnapshot& other) const;
};

class TagFile {
public:
    virtual ~TagFile() = default;

    // Opens `path` as `format`, read-only unless `writable`. Never null; see valid().
    static std::unique_ptr<TagFile> open(const QString& path, TagFormat format, bool writable);

    // TagLib read the file as its format and found audio in it.
    virtual bool valid() const = 0;
    virtual TagFormat format() const = 0;
    // The ID3v2 version the tag is written in (3 or 4), or 0 for the formats without one. A file
    // without an ID3v2 tag gets 2.4; an ID3v2.2 tag, which TagLib reads but does not write, 2.3.
    virtual int id3v2_version() const { return 0; }
    // The loudness keys the file holds (upper case, whatever case they were written in) with
    // their first value; "RVA2" when it holds ID3v2 volume-adjustment frames.
    virtual QMap<QString, QString> loudness_fields() const = 0;
    // Removes every loudness field of any case (and RVA2 frames), then adds `fields`.
    virtual void replace_loudness_fields(const QMap<QString, QString>& fields) = 0;
    // Writes the tags, keeping the ID3v2 version; nothing but the tag blocks this changes.
    virtual bool save() = 0;
    virtual TagSnapshot snapshot() const = 0;
};

}  // namespace loudwise::tags
