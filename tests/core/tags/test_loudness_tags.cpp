// Loudness tags written into real files made by the real ffmpeg, read back by TagLib and by ffprobe:
// the keys and values per format, stale tags replaced, and nothing else changed (the decoded audio,
// the other tags, the cover, the ID3v2 version, the permissions); files already tagged skipped
// unless forced; files that cannot be tagged left byte for byte as they were.

#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "core/loudness/file_names.h"
#include "core/tags/loudness_tags.h"
#include "media_probe.h"
#include "test_audio.h"
#include "work_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QtTest>

#include <fileref.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <relativevolumeframe.h>
#include <textidentificationframe.h>
#include <tpropertymap.h>
#include <wavfile.h>

#include <cmath>
#include <limits>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace loudwise;
using tags::TagStatus;
using Fields = QMap<QString, QString>;

namespace {

// The values every tagging here writes, and what they become.
constexpr double TRACK_LUFS = -14.48;
constexpr double TRACK_PEAK = -0.1;
constexpr double ALBUM_LUFS = -15.0;
constexpr double ALBUM_PEAK = 0.5;

const Fields REPLAYGAIN_FIELDS = {{QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-3.52 dB")},
                                  {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QStringLiteral("0.988553")},
                                  {QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-3.00 dB")},
                                  {QStringLiteral("REPLAYGAIN_ALBUM_PEAK"), QStringLiteral("1.059254")},
                                  {QStringLiteral("REPLAYGAIN_REFERENCE_LOUDNESS"), QStringLiteral("-18.00 LUFS")}};
// (-23 - -14.48) * 256 = -2181.12; (-23 - -15) * 256 = -2048.
const Fields R128_FIELDS = {{QStringLiteral("R128_TRACK_GAIN"), QStringLiteral("-2181")},
                            {QStringLiteral("R128_ALBUM_GAIN"), QStringLiteral("-2048")}};

tags::TagValues album_values() {
    tags::TagValues v;
    v.track_lufs = TRACK_LUFS;
    v.track_peak_dbtp = TRACK_PEAK;
    v.album_lufs = ALBUM_LUFS;
    v.album_peak_dbtp = ALBUM_PEAK;
    return v;
}

tags::TagValues track_values(double lufs = TRACK_LUFS) {
    tags::TagValues v;
    v.track_lufs = lufs;
    v.track_peak_dbtp = TRACK_PEAK;
    return v;
}

tags::TagResult tag(const QString& path, const tags::TagValues& values, bool force = false) {
    return tags::write_loudness_tags({path, values, force});
}

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList folder_entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Without its loudness keys, keys in upper case: Vorbis comment keys have no case, and TagLib
// writes them in upper case.
Fields without_loudness(const Fields& all) {
    Fields fields;
    for (auto it = all.begin(); it != all.end(); ++it)
        if (!tags::is_loudness_key(it.key())) fields.insert(it.key().toUpper(), it.value());
    return fields;
}

Fields loudness_only(const Fields& all) {
    Fields fields;
    for (auto it = all.begin(); it != all.end(); ++it)
        if (tags::is_loudness_key(it.key())) fields.insert(it.key(), it.value());
    return fields;
}

TagLib::FileName taglib_name(const QByteArray& encoded) { return encoded.constData(); }

// Every field TagLib's generic reader sees, keys as it gives them; for M4A, whose freeform items
// that reader leaves out, the freeform items by their names.
Fields taglib_fields(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    Fields fields;
    if (path.endsWith(QLatin1String(".m4a"))) {
        TagLib::MP4::File file(taglib_name(name));
        const TagLib::MP4::ItemMap& items = file.tag()->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            const QString key = QString::fromStdString(it->first.to8Bit(true));
            if (key.startsWith(QLatin1String("----:com.apple.iTunes:")))
                fields.insert(key.section(QLatin1Char(':'), 2),
                              QString::fromStdString(it->second.toStringList().toString().to8Bit(true)));
            else if (key.startsWith(QLatin1String("----:")))
                fields.insert(key, QString::fromStdString(it->second.toStringList().toString().to8Bit(true)));
        }
        return fields;
    }
    TagLib::FileRef ref(taglib_name(name));
    if (ref.isNull()) return fields;
    const TagLib::PropertyMap map = ref.file()->properties();
    for (auto it = map.begin(); it != map.end(); ++it)
        fields.insert(QString::fromStdString(it->first.to8Bit(true)),
                      it->second.isEmpty() ? QString() : QString::fromStdString(it->second.front().to8Bit(true)));
    return fields;
}

// The ID3v2 tag of an MP3 or WAV file as TagLib sees it: its version and whether it has RVA2 frames.
struct Id3Look {
    int version = 0;
    bool rva2 = false;
};
Id3Look id3_look(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    Id3Look look;
    auto fill = [&look](TagLib::ID3v2::Tag* tag, bool present) {
        if (!present || !tag) return;
        look.version = int(tag->header()->majorVersion());
        look.rva2 = !tag->frameList("RVA2").isEmpty();
    };
    if (path.endsWith(QLatin1String(".mp3"))) {
        TagLib::MPEG::File file(taglib_name(name));
        fill(file.ID3v2Tag(), file.hasID3v2Tag());
    } else {
        TagLib::RIFF::WAV::File file(taglib_name(name));
        fill(file.ID3v2Tag(), file.hasID3v2Tag());
    }
    return look;
}

// Stale loudness tags ffmpeg cannot write: an ID3v2 tag with a lower-case gain of the old
// reference and an RVA2 frame (MP3, WAV), lower-case freeform items (M4A).
bool add_stale_with_taglib(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    auto fill_id3 = [](TagLib::ID3v2::Tag* tag) {
        auto* gain = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::Latin1);
        gain->setDescription("replaygain_track_gain");
        gain->setText("+6.00 dB");
        tag->addFrame(gain);
        auto* rva2 = new TagLib::ID3v2::RelativeVolumeFrame();
        rva2->setIdentification("track");
        rva2->setVolumeAdjustment(6.0f);
        tag->addFrame(rva2);
    };
    if (path.endsWith(QLatin1String(".wav"))) {
        // The title moves from the INFO list into the ID3v2 tag: ffmpeg reads a WAV's ID3v2 tag
        // only when there is no INFO list.
        TagLib::RIFF::WAV::File file(taglib_name(name));
        file.ID3v2Tag()->setTitle(file.InfoTag()->title());
        fill_id3(file.ID3v2Tag());
        return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
    }
    if (path.endsWith(QLatin1String(".mp3"))) {
        TagLib::MPEG::File file(taglib_name(name));
        fill_id3(file.ID3v2Tag(true));
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                         TagLib::File::DoNotDuplicate);
    }
    TagLib::MP4::File file(taglib_name(name));
    file.tag()->setItem("----:com.apple.iTunes:replaygain_track_gain", TagLib::MP4::Item(TagLib::StringList("+6.00 dB")));
    file.tag()->setItem("----:org.hydrogenaudio.replaygain:REPLAYGAIN_ALBUM_GAIN",
                        TagLib::MP4::Item(TagLib::StringList("+5.00 dB")));
    return file.save();
}

// The identification header of an Opus stream (its output gain among it), as stored.
QByteArray opus_head(const QString& path) {
    const QByteArray bytes = bytes_of(path);
    const qsizetype at = bytes.indexOf("OpusHead");
    return at < 0 ? QByteArray() : bytes.mid(at, 19);
}

// A picture as a FLAC picture block in base64, the form Vorbis comments carry covers in.
QString picture_block(const QByteArray& png) {
    QByteArray block;
    auto u32 = [&block](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        block.append(b, 4);
    };
    const QByteArray mime = "image/png";
    u32(3);  // front cover
    u32(quint32(mime.size()));
    block.append(mime);
    u32(0);  // no description
    u32(16);
    u32(16);
    u32(24);
    u32(0);
    u32(quint32(png.size()));
    block.append(png);
    return QString::fromLatin1(block.toBase64());
}

enum class Cover { None, Stream, Comment };

struct Fixture {
    testing::ScopedWorkingDir dir;
    QString cover;

    Fixture() {
        testing::reset_core_state();
        testing::copy_languages(dir.path());
        if (!i18n::load_language(i18n::DEFAULT_LANGUAGE_CODE)) qFatal("no language files");
        QDir().mkpath(dir.file(QStringLiteral("audio")));
        cover = dir.file(QStringLiteral("cover.png"));
    }
    ~Fixture() { testing::reset_core_state(); }
    QString audio_dir() const { return dir.file(QStringLiteral("audio")); }

    // A 3 s sine written by ffmpeg into audio/`name` with a title, the given cover and metadata.
    QString make(const QString& name, const QStringList& codec, Cover with_cover, const QStringList& metadata = {}) {
        if (!QFileInfo::exists(cover)) {
            const QString error = testing::run_real_ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                            QStringLiteral("color=c=red:s=16x16:d=1"),
                                                            QStringLiteral("-frames:v"), QStringLiteral("1"), cover});
            if (!error.isEmpty()) qFatal("%s", qPrintable(error));
        }
        const QString path = QDir(audio_dir()).filePath(name);
        QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=997:sample_rate=48000:duration=3")};
        if (with_cover == Cover::Stream) args << QStringLiteral("-i") << cover;
        args << QStringLiteral("-map") << QStringLiteral("0:a");
        if (with_cover == Cover::Stream)
            args << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-c:v") << QStringLiteral("copy")
                 << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
        args << codec << QStringLiteral("-metadata") << QStringLiteral("title=Title of %1").arg(name);
        if (with_cover == Cover::Comment)
            args << QStringLiteral("-metadata") << QStringLiteral("METADATA_BLOCK_PICTURE=") + picture_block(bytes_of(cover));
        for (const QString& m : metadata) args << QStringLiteral("-metadata") << m;
        args << path;
        const QString error = testing::run_real_ffmpeg(args);
        if (!error.isEmpty()) qWarning("%s", qPrintable(error));
        return error.isEmpty() ? path : QString();
    }
};

const QStringList MP3 = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")};
const QStringList FLAC = {QStringLiteral("-c:a"), QStringLiteral("flac")};
const QStringList VORBIS = {QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
const QStringList OPUS = {QStringLiteral("-c:a"), QStringLiteral("libopus")};
const QStringList AAC = {QStringLiteral("-c:a"), QStringLiteral("aac")};
const QStringList PCM = {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};

// Stale loudness tags in lower case, of the old reference: ffmpeg writes them as given.
const QStringList STALE = {QStringLiteral("replaygain_track_gain=+6.00 dB"),
                           QStringLiteral("replaygain_reference_loudness=89.0 dB"),
                           QStringLiteral("R128_TRACK_GAIN=512")};

}  // namespace

class TestLoudnessTags : public QObject {
    Q_OBJECT
private slots:
    void writes_every_format_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");  // with the container's own options
        QTest::addColumn<int>("cover");
        QTest::addColumn<QStringList>("metadata");
        QTest::addColumn<bool>("taglib_stale");  // stale tags added with TagLib after ffmpeg
        QTest::addColumn<int>("id3v2");          // the ID3v2 version expected after, 0 for none
        QTest::addColumn<bool>("opus");
        // ffmpeg's WAV reader leaves the ID3v2 tag out when the file has an INFO list.
        QTest::addColumn<bool>("ffprobe_reads");
        auto id3 = [](const char* v) { return QStringList{QStringLiteral("-id3v2_version"), QString::fromLatin1(v)}; };
        QTest::newRow("mp3, ID3v2.3, stale tags") << "a.mp3" << MP3 + id3("3") << int(Cover::Stream) << STALE << true << 3 << false << true;
        QTest::newRow("mp3, ID3v2.4") << "b.mp3" << MP3 + id3("4") << int(Cover::Stream) << QStringList() << false << 4 << false << true;
        QTest::newRow("mp3, ID3v1 only")
            << "c.mp3" << MP3 + QStringList{QStringLiteral("-write_id3v2"), QStringLiteral("0"), QStringLiteral("-write_id3v1"), QStringLiteral("1")}
            << int(Cover::None) << QStringList() << false << 4 << false << true;
        QTest::newRow("flac, stale tags") << "d.flac" << FLAC << int(Cover::Stream) << STALE << false << 0 << false << true;
        QTest::newRow("ogg vorbis, stale tags") << "e.ogg" << VORBIS << int(Cover::Comment) << STALE << false << 0 << false << true;
        QTest::newRow("opus, ReplayGain keys stale") << "f.opus" << OPUS << int(Cover::Comment) << STALE << false << 0 << true << true;
        QTest::newRow("opus in .ogg") << "g.ogg" << OPUS << int(Cover::None) << QStringList() << false << 0 << true << true;
        QTest::newRow("m4a") << "h.m4a" << AAC << int(Cover::Stream) << QStringList() << false << 0 << false << true;
        QTest::newRow("m4a, stale freeform items") << "i.m4a" << AAC << int(Cover::Stream) << QStringList() << true << 0 << false << true;
        QTest::newRow("wav, INFO list, no ID3 chunk") << "j.wav" << PCM << int(Cover::None) << QStringList() << false << 4 << false << false;
        QTest::newRow("wav, ID3v2.3 chunk, no INFO list, stale tags") << "k.wav" << PCM << int(Cover::None) << QStringList() << true << 3 << false << true;
    }

    void writes_every_format() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        QFETCH(int, cover);
        QFETCH(QStringList, metadata);
        QFETCH(bool, taglib_stale);
        QFETCH(int, id3v2);
        QFETCH(bool, opus);
        QFETCH(bool, ffprobe_reads);
        Fixture fx;
        const QString path = fx.make(name, codec, Cover(cover), metadata);
        QVERIFY(!path.isEmpty());
        if (taglib_stale) QVERIFY(add_stale_with_taglib(path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
#ifndef Q_OS_WIN
        const bool root = ::geteuid() == 0;
        if (root) QCOMPARE(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
#endif
        const testing::MediaProbe before = testing::probe_media(path);
        QVERIFY2(before, qPrintable(before.error));
        QString error;
        const QString audio_before = testing::decoded_audio_md5(path, &error);
        QVERIFY2(!audio_before.isEmpty(), qPrintable(error));
        const QString pictures_before = cover != int(Cover::None) ? testing::attached_picture_md5(path, &error) : QString();
        QCOMPARE(before.attached_pictures, cover != int(Cover::None) ? 1 : 0);
        const QByteArray head_before = opus_head(path);

        const tags::TagResult result = tag(path, album_values());
        QVERIFY2(result.status == TagStatus::Written, qPrintable(result.message));
        const Fields expected = opus ? R128_FIELDS : REPLAYGAIN_FIELDS;
        QCOMPARE(result.written, expected);

        // TagLib's generic reader and ffprobe both read exactly the new loudness fields.
        QCOMPARE(loudness_only(taglib_fields(path)), expected);
        const testing::MediaProbe after = testing::probe_media(path);
        QVERIFY2(after, qPrintable(after.error));
        QCOMPARE(loudness_only(after.tags), ffprobe_reads ? expected : Fields());
        // Everything else as it was: the other tags (the title among them), the cover, the audio.
        QCOMPARE(without_loudness(after.tags), without_loudness(before.tags));
        QVERIFY(without_loudness(after.tags).value(QStringLiteral("TITLE")).startsWith(QStringLiteral("Title of ")));
        QCOMPARE(after.attached_pictures, before.attached_pictures);
        if (!pictures_before.isEmpty()) QCOMPARE(testing::attached_picture_md5(path), pictures_before);
        QCOMPARE(testing::decoded_audio_md5(path), audio_before);
        if (opus) QCOMPARE(opus_head(path), head_before);
        if (id3v2) {
            const Id3Look look = id3_look(path);
            QCOMPARE(look.version, id3v2);
            QVERIFY(!look.rva2);
        }
#ifndef Q_OS_WIN
        QCOMPARE(int(QFileInfo(path).permissions() & 0x7777),
                 int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup));
        if (root) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(int(st.st_uid), 4321);
            QCOMPARE(int(st.st_gid), 4322);
        }
#endif
        QCOMPARE(folder_entries(fx.audio_dir()), QStringList{name});
    }

    // Whether a file counts as tagged for this reference, and what a tagging then does.
    void skips_what_is_tagged_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QStringList>("metadata");
        QTest::addColumn<bool>("album");
        QTest::addColumn<bool>("tagged");
        const QStringList ours = {QStringLiteral("REPLAYGAIN_TRACK_GAIN=-1.00 dB"), QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.5"),
                                  QStringLiteral("REPLAYGAIN_REFERENCE_LOUDNESS=-18.0 LUFS")};
        const QStringList album = {QStringLiteral("REPLAYGAIN_ALBUM_GAIN=-2.00 dB"), QStringLiteral("REPLAYGAIN_ALBUM_PEAK=0.5")};
        QTest::newRow("ours, track asked") << "a.flac" << FLAC << ours << false << true;
        QTest::newRow("ours in lower case") << "b.flac" << FLAC << QStringList{ours[0].toLower(), ours[1].toLower(), ours[2].toLower()} << false << true;
        QTest::newRow("ours, album asked but not there") << "c.flac" << FLAC << ours << true << false;
        QTest::newRow("ours with album, album asked") << "d.flac" << FLAC << ours + album << true << true;
        QTest::newRow("gains without the reference") << "e.flac" << FLAC << ours.mid(0, 2) << false << false;
        QTest::newRow("the old reference") << "f.flac" << FLAC << QStringList{ours[0], ours[1], QStringLiteral("REPLAYGAIN_REFERENCE_LOUDNESS=89.0 dB")} << false << false;
        QTest::newRow("no tags") << "g.flac" << FLAC << QStringList() << false << false;
        QTest::newRow("opus, R128") << "h.opus" << OPUS << QStringList{QStringLiteral("R128_TRACK_GAIN=-512")} << false << true;
        QTest::newRow("opus, R128 and ReplayGain") << "i.opus" << OPUS << QStringList{QStringLiteral("R128_TRACK_GAIN=-512"), ours[0]} << false << false;
        QTest::newRow("opus, R128 not a number") << "j.opus" << OPUS << QStringList{QStringLiteral("R128_TRACK_GAIN=-3 dB")} << false << false;
    }

    void skips_what_is_tagged() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        QFETCH(QStringList, metadata);
        QFETCH(bool, album);
        QFETCH(bool, tagged);
        Fixture fx;
        const QString path = fx.make(name, codec, Cover::None, metadata);
        QVERIFY(!path.isEmpty());
        QCOMPARE(tags::check_loudness_tags(path, album), tagged ? tags::TagCheck::Tagged : tags::TagCheck::Untagged);
        const QByteArray bytes = bytes_of(path);
        const tags::TagResult result = tag(path, album ? album_values() : track_values());
        QCOMPARE(int(result.status), int(tagged ? TagStatus::Skipped : TagStatus::Written));
        if (tagged) {
            QCOMPARE(result.message, i18n::get_text(QStringLiteral("tag_already_tagged_message")));
            QCOMPARE(bytes_of(path), bytes);
            // Forced, it is written all the same.
            QCOMPARE(int(tag(path, album ? album_values() : track_values(), true).status), int(TagStatus::Written));
        }
        QCOMPARE(tags::check_loudness_tags(path, album), tags::TagCheck::Tagged);
    }

    // A track-only tagging after an album one keeps the album's fields; a forced one writes the new
    // track values beside them.
    void track_tagging_keeps_the_album() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        Fixture fx;
        const QString path = fx.make(QStringLiteral("a.flac"), FLAC, Cover::None);
        QVERIFY(!path.isEmpty());
        QCOMPARE(int(tag(path, album_values()).status), int(TagStatus::Written));
        QCOMPARE(int(tag(path, track_values()).status), int(TagStatus::Skipped));
        const tags::TagResult forced = tag(path, track_values(-20.0), true);
        QCOMPARE(int(forced.status), int(TagStatus::Written));
        Fields expected = REPLAYGAIN_FIELDS;
        expected[QStringLiteral("REPLAYGAIN_TRACK_GAIN")] = QStringLiteral("2.00 dB");
        QCOMPARE(loudness_only(testing::probe_media(path).tags), expected);
    }

    void leaves_what_it_cannot_tag_data() {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QString>("message_key");
        QTest::addColumn<int>("status");
        QTest::newRow("read-only") << "read-only" << "tag_read_only_message" << int(TagStatus::Failed);
        QTest::newRow("text named .flac") << "text.flac" << "tag_unreadable_message" << int(TagStatus::Failed);
        QTest::newRow("truncated m4a") << "truncated.m4a" << "tag_unreadable_message" << int(TagStatus::Failed);
        QTest::newRow("truncated ogg") << "truncated.ogg" << "tag_unreadable_message" << int(TagStatus::Failed);
        QTest::newRow("wav named .mp3") << "wav.mp3" << "tag_unreadable_message" << int(TagStatus::Failed);
        QTest::newRow("aac (ADTS)") << "adts.aac" << "tag_unsupported_format_message" << int(TagStatus::Unsupported);
        QTest::newRow("too quiet") << "quiet.flac" << "tag_too_quiet_message" << int(TagStatus::Failed);
        QTest::newRow("missing") << "missing.flac" << "tag_not_found_message" << int(TagStatus::Failed);
    }

    void leaves_what_it_cannot_tag() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        QFETCH(QString, case_name);
        QFETCH(QString, message_key);
        QFETCH(int, status);
        Fixture fx;
        QString path;
        tags::TagValues values = album_values();
        auto truncated = [&](const QString& name, const QStringList& codec) {
            const QString full = fx.make(QStringLiteral("full-") + name, codec, Cover::None);
            QFile f(full);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(200);  // into the headers
            f.close();
            QVERIFY(QFile::remove(full));
            path = QDir(fx.audio_dir()).filePath(name);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(head);
        };
        if (case_name == QLatin1String("read-only")) {
            path = fx.make(QStringLiteral("a.flac"), FLAC, Cover::Stream);
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther));
        } else if (case_name == QLatin1String("text.flac")) {
            path = QDir(fx.audio_dir()).filePath(case_name);
            fx.dir.write(QStringLiteral("audio/text.flac"), QByteArray("not audio at all\n").repeated(200));
        } else if (case_name == QLatin1String("truncated.m4a")) {
            truncated(case_name, AAC);
        } else if (case_name == QLatin1String("truncated.ogg")) {
            truncated(case_name, VORBIS);
        } else if (case_name == QLatin1String("wav.mp3")) {
            path = fx.make(case_name, PCM + QStringList{QStringLiteral("-f"), QStringLiteral("wav")}, Cover::None);
        } else if (case_name == QLatin1String("adts.aac")) {
            path = fx.make(case_name, AAC, Cover::None);
        } else if (case_name == QLatin1String("quiet.flac")) {
            path = fx.make(case_name, FLAC, Cover::None);
            values.track_lufs = -70.0;
        } else {
            path = QDir(fx.audio_dir()).filePath(case_name);
        }
        QVERIFY(!path.isEmpty());
        const QByteArray bytes = bytes_of(path);
        const QStringList entries = folder_entries(fx.audio_dir());

        const tags::TagResult result = tag(path, values);
        QCOMPARE(int(result.status), status);
        // The message is the catalogue's, whatever it was filled with.
        const QString text = i18n::get_text(message_key);
        QVERIFY2(result.message.startsWith(text.left(text.indexOf(QLatin1Char('{')))), qPrintable(result.message));
        if (case_name == QLatin1String("adts.aac")) QVERIFY(result.message.contains(QStringLiteral(".aac")));
        QCOMPARE(bytes_of(path), bytes);
        QCOMPARE(folder_entries(fx.audio_dir()), entries);
    }

    // What a crash can leave, and names that lead elsewhere: a copy an earlier tagging left is
    // neither used nor removed (its name is that tagging's own, and scans leave it out); a file given
    // through a link is tagged where it is, the link staying a link; a name too long for the usual
    // working copy's still gets one.
    void leftovers_and_links() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        Fixture fx;
        const QString path = fx.make(QStringLiteral("song.flac"), FLAC, Cover::None);
        QVERIFY(!path.isEmpty());
        const QString leftover = loudness::tag_temporary_path(path, QStringLiteral("0123abcd"));
        QCOMPARE(QFileInfo(leftover).fileName(), QStringLiteral("song.loudwise-tags.0123abcd.temp.flac"));
        QVERIFY(loudness::is_own_file_name(leftover));
        fx.dir.write(QStringLiteral("audio/song.loudwise-tags.0123abcd.temp.flac"), "half a file from a crash");
        QCOMPARE(int(tag(path, album_values()).status), int(TagStatus::Written));
        QCOMPARE(fx.dir.read(QStringLiteral("audio/song.loudwise-tags.0123abcd.temp.flac")), QByteArray("half a file from a crash"));
        QCOMPARE(folder_entries(fx.audio_dir()), (QStringList{QStringLiteral("song.flac"), QStringLiteral("song.loudwise-tags.0123abcd.temp.flac")}));

#ifndef Q_OS_WIN
        const QString link = fx.dir.file(QStringLiteral("link.flac"));
        QVERIFY(QFile::link(path, link));
        QCOMPARE(int(tag(link, track_values(-20.0), true).status), int(TagStatus::Written));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(testing::probe_media(path).tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")), QStringLiteral("2.00 dB"));
#endif

        const QString long_name = QString(240, QLatin1Char('x')) + QStringLiteral(".flac");
        const QString long_path = fx.make(long_name, FLAC, Cover::None);
        QVERIFY(!long_path.isEmpty());
        const QString long_copy = QFileInfo(loudness::tag_temporary_path(long_path, QStringLiteral("0123abcd"))).fileName();
        QVERIFY(long_copy.size() < 64);
        QVERIFY(loudness::is_own_file_name(long_copy));
        QCOMPARE(int(tag(long_path, album_values()).status), int(TagStatus::Written));
    }

    // The reference a marker names: this program's "-18.00 LUFS" and other writers' forms; anything
    // else (ReplayGain 1's "89.0 dB") names none.
    void reference_texts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("lufs");  // NaN: none
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("ours") << "-18.00 LUFS" << -18.0;
        QTest::newRow("lower case, no decimals, blanks") << "  -18 lufs " << -18.0;
        QTest::newRow("no blank, a sign") << "+3.5LUFS" << 3.5;
        QTest::newRow("ReplayGain 1") << "89.0 dB" << none;
        QTest::newRow("no number") << "LUFS" << none;
        QTest::newRow("no digits before the point") << "-.5 LUFS" << none;
        QTest::newRow("a point without digits") << "-18. LUFS" << none;
        QTest::newRow("an exponent") << "-1.8e1 LUFS" << none;
        QTest::newRow("words after") << "-18 LUFS integrated" << none;
    }
    void reference_texts() {
        QFETCH(QString, text);
        QFETCH(double, lufs);
        const auto read = tags::reference_lufs_from_text(text);
        QCOMPARE(read.has_value(), !std::isnan(lufs));
        if (read) QCOMPARE(*read, lufs);
    }

    void value_texts_data() {
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak_dbtp");
        QTest::addColumn<QString>("gain");
        QTest::addColumn<QString>("peak");
        QTest::addColumn<QString>("r128");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("louder than the reference") << -14.48 << -0.1 << "-3.52 dB" << "0.988553" << "-2181";
        QTest::newRow("quieter, peak above full scale") << -30.0 << 1.0 << "12.00 dB" << "1.122018" << "1792";
        QTest::newRow("rounds to no gain") << -17.996 << -6.0206 << "0.00 dB" << "0.500000" << "-1281";
        QTest::newRow("silent peak") << -40.0 << -inf << "22.00 dB" << "0.000000" << "4352";
        QTest::newRow("R128 beyond 16 bits") << -200.0 << -100.0 << "182.00 dB" << "0.000010" << "32767";
    }
    void value_texts() {
        QFETCH(double, lufs);
        QFETCH(double, peak_dbtp);
        QTEST(tags::replaygain_gain_text(lufs), "gain");
        QTEST(tags::replaygain_peak_text(peak_dbtp), "peak");
        QTEST(tags::r128_gain_text(lufs), "r128");
    }
};

QTEST_GUILESS_MAIN(TestLoudnessTags)
#include "test_loudness_tags.moc"
