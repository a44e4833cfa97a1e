#include "core/tags/tag_file.h"

#include "core/tags/tag_values.h"

#include <QFile>

#include <attachedpictureframe.h>
#include <apetag.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v1tag.h>
#include <id3v2.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <tfilestream.h>
#include <tpropertymap.h>
#include <textidentificationframe.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

#include <string>

namespace loudwise::tags {

QList<TagFormat> formats_for_extension(const QString& extension) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String(".mp3")) return {TagFormat::Mp3};
    if (ext == QLatin1String(".flac")) return {TagFormat::Flac};
    if (ext == QLatin1String(".ogg") || ext == QLatin1String(".oga")) return {TagFormat::OggVorbis, TagFormat::Opus};
    if (ext == QLatin1String(".opus")) return {TagFormat::Opus};
    if (ext == QLatin1String(".m4a") || ext == QLatin1String(".mp4")) return {TagFormat::Mp4};
    if (ext == QLatin1String(".wav")) return {TagFormat::Wav};
    return {};
}

QString tag_format_name(TagFormat format) {
    switch (format) {
    case TagFormat::Mp3: return QStringLiteral("MP3");
    case TagFormat::Flac: return QStringLiteral("FLAC");
    case TagFormat::OggVorbis: return QStringLiteral("Ogg Vorbis");
    case TagFormat::Opus: return QStringLiteral("Opus");
    case TagFormat::Mp4: return QStringLiteral("M4A");
    case TagFormat::Wav: return QStringLiteral("WAV");
    }
    return {};
}

QString TagSnapshot::difference(const TagSnapshot& other) const {
    QStringList what;
    if (sample_rate != other.sample_rate || channels != other.channels || length_ms != other.length_ms)
        what << QStringLiteral("audio properties %1 Hz, %2 channels, %3 ms against %4 Hz, %5 channels, %6 ms")
                    .arg(sample_rate)
                    .arg(channels)
                    .arg(length_ms)
                    .arg(other.sample_rate)
                    .arg(other.channels)
                    .arg(other.length_ms);
    if (pictures != other.pictures || picture_bytes != other.picture_bytes)
        what << QStringLiteral("%1 pictures of %2 bytes against %3 of %4")
                    .arg(pictures)
                    .arg(picture_bytes)
                    .arg(other.pictures)
                    .arg(other.picture_bytes);
    QStringList names = blocks.keys() + other.blocks.keys();
    names.removeDuplicates();
    for (const QString& name : names) {
        const QMap<QString, QStringList> mine = blocks.value(name);
        const QMap<QString, QStringList> theirs = other.blocks.value(name);
        QStringList keys = mine.keys() + theirs.keys();
        keys.removeDuplicates();
        for (const QString& key : keys)
            if (mine.value(key) != theirs.value(key))
                what << QStringLiteral("%1 %2: %3 against %4")
                            .arg(name, key, mine.value(key).join(QLatin1Char('|')), theirs.value(key).join(QLatin1Char('|')));
    }
    return what.join(QStringLiteral("; "));
}

namespace {

using Fields = QMap<QString, QString>;
using Block = QMap<QString, QStringList>;

QString from_taglib(const TagLib::String& s) { return QString::fromStdWString(s.toWString()); }
TagLib::String to_taglib(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

QStringList from_taglib(const TagLib::StringList& list) {
    QStringList result;
    for (const TagLib::String& s : list) result << from_taglib(s);
    return result;
}

// A property key names a loudness field also when a prefix says where it came from
// ("----:com.apple.iTunes:REPLAYGAIN_TRACK_GAIN").
bool is_loudness_property(const QString& key) { return is_loudness_key(key.section(QLatin1Char(':'), -1)); }

Block without_loudness(const TagLib::PropertyMap& map) {
    Block block;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = from_taglib(it->first);
        if (!is_loudness_property(key)) block.insert(key, from_taglib(it->second));
    }
    return block;
}

void add_block(TagSnapshot& snapshot, const QString& name, const Block& block) {
    if (!block.isEmpty()) snapshot.blocks.insert(name, block);
}

template <class Properties>
void add_audio(TagSnapshot& snapshot, const Properties* properties) {
    if (!properties) return;
    snapshot.sample_rate = properties->sampleRate();
    snapshot.channels = properties->channels();
    snapshot.length_ms = properties->lengthInMilliseconds();
}

// A file cut short in its headers may still read as its format, but holds no audio to play.
bool has_audio(const TagLib::AudioProperties* properties) {
    return properties && properties->sampleRate() > 0 && properties->channels() > 0 &&
           properties->lengthInMilliseconds() > 0;
}

// ID3v2 (MP3 and WAV): TXXX frames, described by the key.

Fields id3_loudness(const TagLib::ID3v2::Tag* tag) {
    Fields fields;
    if (!tag) return fields;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
        const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (!text) continue;
        const QString key = from_taglib(text->description()).toUpper();
        if (!is_loudness_key(key) || fields.contains(key)) continue;
        QStringList values = from_taglib(text->fieldList());
        // TagLib may list the description as the first field.
        if (!values.isEmpty() && values.front() == from_taglib(text->description())) values.removeFirst();
        fields.insert(key, values.value(0));
    }
    if (!tag->frameList("RVA2").isEmpty()) fields.insert(QStringLiteral("RVA2"), QString());
    return fields;
}

void replace_id3_loudness(TagLib::ID3v2::Tag* tag, const Fields& fields) {
    const TagLib::ID3v2::FrameList frames = tag->frameList("TXXX");  // a copy: frames are removed below
    for (TagLib::ID3v2::Frame* frame : frames) {
        const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text && is_loudness_key(from_taglib(text->description()))) tag->removeFrame(frame);
    }
    // The older per-channel adjustment a player might apply as well as, or instead of, the new gain.
    tag->removeFrames("RVA2");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Latin-1: the values are plain ASCII, and every reader of 2.3 and 2.4 takes it.
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::Latin1);
        frame->setDescription(to_taglib(it.key()));
        frame->setText(to_taglib(it.value()));
        tag->addFrame(frame);
    }
}

// Every ID3v2 frame but the loudness ones, as TagLib renders it (so frames TagLib does not
// interpret, such as PRIV or GEOB, count too), and the pictures.
void add_id3(TagSnapshot& snapshot, const TagLib::ID3v2::Tag* tag) {
    Block block;
    for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
        const QString id = QString::fromLatin1(frame->frameID().data(), frame->frameID().size());
        if (id == QLatin1String("RVA2")) continue;
        if (const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
            text && is_loudness_key(from_taglib(text->description())))
            continue;
        const TagLib::ByteVector bytes = frame->render();
        block[id] << QString::fromLatin1(QByteArray(bytes.data(), bytes.size()).toHex());
        if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            ++snapshot.pictures;
            snapshot.picture_bytes += picture->picture().size();
        }
    }
    add_block(snapshot, QStringLiteral("ID3v2"), block);
}

// TagLib writes 2.3 and 2.4; it reads 2.2 too, which is written as 2.3, its nearest.
int id3_version_of(const TagLib::ID3v2::Tag* tag, bool present) {
    if (!present || !tag) return 4;
    return tag->header()->majorVersion() >= 4 ? 4 : 3;
}

TagLib::ID3v2::Version id3_write_version(int version) { return version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4; }

// Vorbis comments (FLAC, Ogg Vorbis, Opus): TagLib keeps their keys in upper case.

Fields xiph_loudness(const TagLib::Ogg::XiphComment* comment) {
    Fields fields;
    if (!comment) return fields;
    const TagLib::Ogg::FieldListMap& map = comment->fieldListMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = from_taglib(it->first).toUpper();
        if (is_loudness_key(key) && !it->second.isEmpty() && !fields.contains(key))
            fields.insert(key, from_taglib(it->second.front()));
    }
    return fields;
}

void replace_xiph_loudness(TagLib::Ogg::XiphComment* comment, const Fields& fields) {
    QStringList present;
    const TagLib::Ogg::FieldListMap& map = comment->fieldListMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (is_loudness_key(from_taglib(it->first))) present << from_taglib(it->first);
    for (const QString& key : present) comment->removeFields(to_taglib(key));
    for (auto it = fields.begin(); it != fields.end(); ++it) comment->addField(to_taglib(it.key()), to_taglib(it.value()), true);
}

void add_xiph(TagSnapshot& snapshot, TagLib::Ogg::XiphComment* comment) {
    if (!comment) return;
    Block block;
    const TagLib::Ogg::FieldListMap& map = comment->fieldListMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = from_taglib(it->first);
        if (!is_loudness_key(key)) block.insert(key, from_taglib(it->second));
    }
    add_block(snapshot, QStringLiteral("Vorbis comment"), block);
    for (const TagLib::FLAC::Picture* picture : comment->pictureList()) {
        ++snapshot.pictures;
        snapshot.picture_bytes += picture->data().size();
    }
}

// The file TagLib reads through. Read-only unless asked, so that looking at a file can never
// change it.
class Stream {
public:
    Stream(const QString& path, bool writable)
#ifdef Q_OS_WIN
        : name_(path.toStdWString()), stream_(name_.c_str(), !writable)
#else
        : name_(QFile::encodeName(path).toStdString()), stream_(name_.c_str(), !writable)
#endif
    {
    }
    TagLib::FileStream* get() { return &stream_; }
    bool open() const { return stream_.isOpen(); }

private:
#ifdef Q_OS_WIN
    std::wstring name_;
#else
    std::string name_;
#endif
    TagLib::FileStream stream_;
};

class Mp3File final : public TagFile {
public:
    Mp3File(const QString& path, bool writable)
        : stream_(path, writable), file_(stream_.get(), TagLib::ID3v2::FrameFactory::instance()) {
        version_ = id3_version_of(file_.ID3v2Tag(), file_.hasID3v2Tag());
    }
    bool valid() const override { return stream_.open() && file_.isValid() && has_audio(file_.audioProperties()); }
    TagFormat format() const override { return TagFormat::Mp3; }
    int id3v2_version() const override { return version_; }
    Fields loudness_fields() const override { return file_.hasID3v2Tag() ? id3_loudness(file_.ID3v2Tag()) : Fields(); }
    void replace_loudness_fields(const Fields& fields) override {
        replace_id3_loudness(file_.ID3v2Tag(true), fields);
        // An APE tag's gains would be read by some players before the ID3v2 ones.
        if (file_.hasAPETag())
            for (const QString& key : loudness_keys()) file_.APETag()->removeItem(to_taglib(key));
    }
    bool save() override {
        int which = TagLib::MPEG::File::ID3v2;
        if (file_.hasAPETag()) which |= TagLib::MPEG::File::APE;
        // No duplication: an ID3v1 tag is neither made nor rewritten.
        return file_.save(which, TagLib::File::StripNone, id3_write_version(version_), TagLib::File::DoNotDuplicate);
    }
    TagSnapshot snapshot() const override {
        TagSnapshot s;
        if (file_.hasID3v2Tag()) add_id3(s, file_.ID3v2Tag());
        if (file_.hasAPETag()) add_block(s, QStringLiteral("APE"), without_loudness(file_.APETag()->properties()));
        if (file_.hasID3v1Tag()) add_block(s, QStringLiteral("ID3v1"), without_loudness(file_.ID3v1Tag()->properties()));
        add_audio(s, file_.audioProperties());
        return s;
    }

private:
    Stream stream_;
    mutable TagLib::MPEG::File file_;
    int version_ = 4;
};

class FlacFile final : public TagFile {
public:
    FlacFile(const QString& path, bool writable)
        : stream_(path, writable), file_(stream_.get(), TagLib::ID3v2::FrameFactory::instance()) {}
    bool valid() const override { return stream_.open() && file_.isValid() && has_audio(file_.audioProperties()); }
    TagFormat format() const override { return TagFormat::Flac; }
    Fields loudness_fields() const override { return xiph_loudness(file_.xiphComment(false)); }
    void replace_loudness_fields(const Fields& fields) override { replace_xiph_loudness(file_.xiphComment(true), fields); }
    bool save() override { return file_.save(); }
    TagSnapshot snapshot() const override {
        TagSnapshot s;
        add_xiph(s, file_.xiphComment(false));
        for (const TagLib::FLAC::Picture* picture : file_.pictureList()) {
            ++s.pictures;
            s.picture_bytes += picture->data().size();
        }
        if (file_.hasID3v2Tag()) add_id3(s, file_.ID3v2Tag());
        if (file_.hasID3v1Tag()) add_block(s, QStringLiteral("ID3v1"), without_loudness(file_.ID3v1Tag()->properties()));
        add_audio(s, file_.audioProperties());
        return s;
    }

private:
    Stream stream_;
    mutable TagLib::FLAC::File file_;
};

// Ogg Vorbis and Opus. TagLib rewrites only the comment header's pages (and renumbers the pages
// after them when their count changes); the audio packets and the Opus header's gain stay.
template <class OggFile, TagFormat Format>
class OggTagFile final : public TagFile {
public:
    OggTagFile(const QString& path, bool writable) : stream_(path, writable), file_(stream_.get()) {}
    bool valid() const override { return stream_.open() && file_.isValid() && has_audio(file_.audioProperties()); }
    TagFormat format() const override { return Format; }
    Fields loudness_fields() const override { return xiph_loudness(file_.tag()); }
    void replace_loudness_fields(const Fields& fields) override { replace_xiph_loudness(file_.tag(), fields); }
    bool save() override { return file_.save(); }
    TagSnapshot snapshot() const override {
        TagSnapshot s;
        add_xiph(s, file_.tag());
        add_audio(s, file_.audioProperties());
        return s;
    }

private:
    Stream stream_;
    mutable OggFile file_;
};

const TagLib::String ITUNES_FREEFORM = "----:com.apple.iTunes:";

class Mp4File final : public TagFile {
public:
    Mp4File(const QString& path, bool writable) : stream_(path, writable), file_(stream_.get()) {}
    bool valid() const override {
        return stream_.open() && file_.isValid() && file_.tag() && has_audio(file_.audioProperties());
    }
    TagFormat format() const override { return TagFormat::Mp4; }
    Fields loudness_fields() const override {
        Fields fields;
        const TagLib::MP4::ItemMap& items = file_.tag()->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            const QString key = freeform_name(it->first);
            const TagLib::StringList values = it->second.toStringList();
            if (is_loudness_key(key) && !values.isEmpty() && !fields.contains(key.toUpper()))
                fields.insert(key.toUpper(), from_taglib(values.front()));
        }
        return fields;
    }
    void replace_loudness_fields(const Fields& fields) override {
        TagLib::MP4::Tag* tag = file_.tag();
        QList<TagLib::String> stale;
        const TagLib::MP4::ItemMap& items = tag->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it)
            if (is_loudness_key(freeform_name(it->first))) stale << it->first;
        for (const TagLib::String& key : stale) tag->removeItem(key);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            tag->setItem(ITUNES_FREEFORM + to_taglib(it.key()), TagLib::MP4::Item(TagLib::StringList(to_taglib(it.value()))));
    }
    bool save() override { return file_.save(); }
    TagSnapshot snapshot() const override {
        TagSnapshot s;
        // Every item but the loudness ones: the typed ones (track number, tempo, ...) as the
        // property map reads them, and the lists each item may hold (freeform items such as the
        // encoder's gapless information are not in the property map). An item's number fields
        // are read only through the map: which of them an item holds is not told.
        const TagLib::MP4::Tag* tag = file_.tag();
        Block block = without_loudness(tag->properties());
        const TagLib::MP4::ItemMap& items = tag->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (is_loudness_key(freeform_name(it->first))) continue;
            const TagLib::MP4::Item& item = it->second;
            QStringList value = from_taglib(item.toStringList());
            value << QString::number(int(item.atomDataType()));
            for (const TagLib::ByteVector& bytes : item.toByteVectorList())
                value << QString::fromLatin1(QByteArray(bytes.data(), bytes.size()).toHex());
            for (const TagLib::MP4::CoverArt& cover : item.toCoverArtList()) {
                ++s.pictures;
                s.picture_bytes += cover.data().size();
                value << QString::number(qHash(QByteArray(cover.data().data(), cover.data().size())));
            }
            block.insert(QStringLiteral("item ") + from_taglib(it->first), value);
        }
        add_block(s, QStringLiteral("MP4"), block);
        add_audio(s, file_.audioProperties());
        return s;
    }

private:
    // The name of a freeform item ("----:<mean>:<name>"), whatever its mean; empty for other items.
    static QString freeform_name(const TagLib::String& key) {
        const QString text = from_taglib(key);
        return text.startsWith(QLatin1String("----:")) ? text.section(QLatin1Char(':'), 2) : QString();
    }

    Stream stream_;
    mutable TagLib::MP4::File file_;
};

class WavFile final : public TagFile {
public:
    WavFile(const QString& path, bool writable) : stream_(path, writable), file_(stream_.get()) {
        version_ = id3_version_of(file_.ID3v2Tag(), file_.hasID3v2Tag());
    }
    bool valid() const override { return stream_.open() && file_.isValid() && has_audio(file_.audioProperties()); }
    TagFormat format() const override { return TagFormat::Wav; }
    int id3v2_version() const override { return version_; }
    Fields loudness_fields() const override { return file_.hasID3v2Tag() ? id3_loudness(file_.ID3v2Tag()) : Fields(); }
    void replace_loudness_fields(const Fields& fields) override { replace_id3_loudness(file_.ID3v2Tag(), fields); }
    // Only the ID3v2 chunk: the INFO chunk is left as it is.
    bool save() override {
        return file_.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, id3_write_version(version_));
    }
    TagSnapshot snapshot() const override {
        TagSnapshot s;
        if (file_.hasID3v2Tag()) add_id3(s, file_.ID3v2Tag());
        if (file_.hasInfoTag()) {
            Block info;
            const TagLib::RIFF::Info::FieldListMap fields = file_.InfoTag()->fieldListMap();
            for (auto it = fields.begin(); it != fields.end(); ++it)
                info.insert(QString::fromLatin1(it->first.data(), it->first.size()), {from_taglib(it->second)});
            add_block(s, QStringLiteral("INFO"), info);
        }
        add_audio(s, file_.audioProperties());
        return s;
    }

private:
    Stream stream_;
    mutable TagLib::RIFF::WAV::File file_;
    int version_ = 4;
};

}  // namespace

std::unique_ptr<TagFile> TagFile::open(const QString& path, TagFormat format, bool writable) {
    switch (format) {
    case TagFormat::Mp3: return std::make_unique<Mp3File>(path, writable);
    case TagFormat::Flac: return std::make_unique<FlacFile>(path, writable);
    case TagFormat::OggVorbis:
        return std::make_unique<OggTagFile<TagLib::Ogg::Vorbis::File, TagFormat::OggVorbis>>(path, writable);
    case TagFormat::Opus: return std::make_unique<OggTagFile<TagLib::Ogg::Opus::File, TagFormat::Opus>>(path, writable);
    case TagFormat::Mp4: return std::make_unique<Mp4File>(path, writable);
    case TagFormat::Wav: return std::make_unique<WavFile>(path, writable);
    }
    return std::make_unique<WavFile>(path, writable);
}

}  // namespace loudwise::tags
