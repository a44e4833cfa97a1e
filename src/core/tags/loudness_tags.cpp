#include "core/tags/loudness_tags.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/loudness/file_ops.h"
#include "core/loudness/meter.h"
#include "core/tags/tag_file.h"

#include <QFileInfo>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace loudwise::tags {

using i18n::get_text;
using Fields = QMap<QString, QString>;

namespace {

// TagLib fills some shared tables on first use without a lock, so two files read at once on two
// threads can race; every use of TagLib here holds this lock. A tagging takes milliseconds against
// the seconds of a measurement, so jobs running side by side hardly wait on it.
std::mutex& taglib_lock() {
    static std::mutex lock;
    return lock;
}

bool measurable(double lufs) { return std::isfinite(lufs) && lufs > loudness::METER_GATE_LUFS; }

bool has_replaygain_fields(const Fields& fields) {
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.key().startsWith(QLatin1String("REPLAYGAIN_"))) return true;
    return false;
}

// Tagged for this program's reference: the reference marker with both track fields (and both album
// fields when asked), nothing stale beside them. Without the marker the reference is not known
// (ReplayGain 1 used the same keys), so such tags count as stale. For Opus the R128 keys name
// their reference themselves.
bool tagged(TagFormat format, const Fields& present, bool album) {
    if (format == TagFormat::Opus) {
        return is_r128_gain(present.value(R128_TRACK_GAIN)) &&
               (!album || is_r128_gain(present.value(R128_ALBUM_GAIN))) && !has_replaygain_fields(present);
    }
    return is_own_reference(present.value(REPLAYGAIN_REFERENCE_LOUDNESS)) && present.contains(REPLAYGAIN_TRACK_GAIN) &&
           present.contains(REPLAYGAIN_TRACK_PEAK) &&
           (!album || (present.contains(REPLAYGAIN_ALBUM_GAIN) && present.contains(REPLAYGAIN_ALBUM_PEAK))) &&
           !present.contains(R128_TRACK_GAIN) && !present.contains(R128_ALBUM_GAIN) &&
           !present.contains(QStringLiteral("RVA2"));
}

// What is written. Opus takes only the R128 gains (RFC 7845 asks for no ReplayGain keys beside
// them); the others the ReplayGain 2.0 fields and the reference. A track-only tagging keeps the
// album fields of an earlier album tagging for the same reference; any other album field is stale.
Fields fields_for(TagFormat format, const TagValues& values, const Fields& present) {
    Fields fields;
    if (format == TagFormat::Opus) {
        fields.insert(R128_TRACK_GAIN, r128_gain_text(values.track_lufs));
        if (values.has_album())
            fields.insert(R128_ALBUM_GAIN, r128_gain_text(*values.album_lufs));
        else if (is_r128_gain(present.value(R128_ALBUM_GAIN)))
            fields.insert(R128_ALBUM_GAIN, present.value(R128_ALBUM_GAIN).trimmed());
        return fields;
    }
    fields.insert(REPLAYGAIN_TRACK_GAIN, replaygain_gain_text(values.track_lufs));
    fields.insert(REPLAYGAIN_TRACK_PEAK, replaygain_peak_text(values.track_peak_dbtp));
    fields.insert(REPLAYGAIN_REFERENCE_LOUDNESS, replaygain_reference_text());
    if (values.has_album()) {
        fields.insert(REPLAYGAIN_ALBUM_GAIN, replaygain_gain_text(*values.album_lufs));
        fields.insert(REPLAYGAIN_ALBUM_PEAK,
                      replaygain_peak_text(values.album_peak_dbtp.value_or(values.track_peak_dbtp)));
    } else if (is_own_reference(present.value(REPLAYGAIN_REFERENCE_LOUDNESS)) &&
               present.contains(REPLAYGAIN_ALBUM_GAIN) && present.contains(REPLAYGAIN_ALBUM_PEAK)) {
        fields.insert(REPLAYGAIN_ALBUM_GAIN, present.value(REPLAYGAIN_ALBUM_GAIN));
        fields.insert(REPLAYGAIN_ALBUM_PEAK, present.value(REPLAYGAIN_ALBUM_PEAK));
    }
    return fields;
}

QString format_description(const TagFile& file) {
    const QString name = tag_format_name(file.format());
    return file.id3v2_version() ? QStringLiteral("%1, ID3v2.%2").arg(name).arg(file.id3v2_version()) : name;
}

// Nobody may write it (no write permission at all, the read-only attribute on Windows), or this
// process may not. Checked, not left to the rename: replacing a file needs only its folder's
// permission, and a file made read-only is meant to stay as it is.
bool read_only(const QString& path) {
    const QFileInfo info(path);
    // WriteUser is this process's own access, which root always has: the mode's bits tell.
    const auto any_write = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & any_write) || !info.isWritable();
}

// The file a path names: a link's target, so that the link stays a link.
QString real_path(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
}

QString unsupported_message(const QString& extension) {
    return get_text(QStringLiteral("tag_unsupported_format_message"),
                    {{QStringLiteral("extension"),
                      extension.isEmpty() ? get_text(QStringLiteral("tag_no_extension")) : extension}});
}

QString unreadable_message(const QList<TagFormat>& formats) {
    return get_text(QStringLiteral("tag_unreadable_message"), {{QStringLiteral("format"), tag_format_name(formats.front())}});
}

// The file opened read-only as the first of its extension's formats that reads it.
std::unique_ptr<TagFile> open_original(const QString& path, const QList<TagFormat>& formats) {
    for (const TagFormat format : formats) {
        auto file = TagFile::open(path, format, false);
        if (file->valid()) return file;
    }
    return nullptr;
}

}  // namespace

TagCheck check_loudness_tags(const QString& path, bool album) {
    const std::lock_guard lock(taglib_lock());
    const QString real = real_path(path);
    const QList<TagFormat> formats = formats_for_extension(loudness::extension_of(real));
    if (formats.isEmpty()) return TagCheck::Unsupported;
    if (!QFileInfo(real).isFile()) return TagCheck::Unreadable;
    const auto file = open_original(real, formats);
    if (!file) return TagCheck::Unreadable;
    return tagged(file->format(), file->loudness_fields(), album) ? TagCheck::Tagged : TagCheck::Untagged;
}

QString tag_check_message(const QString& path, TagCheck check) {
    const QString real = real_path(path);
    switch (check) {
    case TagCheck::Unsupported: return unsupported_message(loudness::extension_of(real));
    case TagCheck::Unreadable: {
        if (!QFileInfo(real).isFile()) return get_text(QStringLiteral("tag_not_found_message"));
        const QList<TagFormat> formats = formats_for_extension(loudness::extension_of(real));
        return formats.isEmpty() ? unsupported_message(loudness::extension_of(real)) : unreadable_message(formats);
    }
    case TagCheck::Tagged: return get_text(QStringLiteral("tag_already_tagged_message"));
    case TagCheck::Untagged: break;
    }
    return {};
}

TagResult write_loudness_tags(const TagRequest& request) {
    const std::lock_guard lock(taglib_lock());
    TagResult result;
    auto finish = [&result](TagStatus status, const QString& message = {}) {
        result.status = status;
        result.message = message;
        return result;
    };
    const QString path = real_path(request.path);
    const QString extension = loudness::extension_of(path);
    const QList<TagFormat> formats = formats_for_extension(extension);
    if (formats.isEmpty()) return finish(TagStatus::Unsupported, unsupported_message(extension));
    if (!QFileInfo(path).isFile()) return finish(TagStatus::Failed, get_text(QStringLiteral("tag_not_found_message")));
    // TagLib 1 keeps file offsets in a long, which has 32 bits on Windows: a larger file there would
    // be written at the wrong places.
    if (sizeof(long) < 8 && QFileInfo(path).size() >= std::numeric_limits<long>::max())
        return finish(TagStatus::Failed, get_text(QStringLiteral("tag_too_large_message")));
    const TagValues& values = request.values;
    if (!measurable(values.track_lufs) || (values.has_album() && !measurable(*values.album_lufs)))
        return finish(TagStatus::Failed, get_text(QStringLiteral("tag_too_quiet_message")));

    Fields wanted;
    TagFormat format{};
    TagSnapshot before;
    int id3v2_version = 0;
    {
        // Closed again before the copy is made: Windows cannot replace a file that is open.
        const auto original = open_original(path, formats);
        if (!original) return finish(TagStatus::Failed, unreadable_message(formats));
        format = original->format();
        result.format = format_description(*original);
        const Fields present = original->loudness_fields();
        if (!request.force && tagged(format, present, values.has_album()))
            return finish(TagStatus::Skipped, tag_check_message(path, TagCheck::Tagged));
        if (read_only(path)) return finish(TagStatus::Failed, get_text(QStringLiteral("tag_read_only_message")));
        wanted = fields_for(format, values, present);
        before = original->snapshot();
        id3v2_version = original->id3v2_version();
    }

    // The copy: a name of this tagging's own (so no other can write it), recognisable as this
    // program's, so folder scans leave a copy that a crash left behind alone.
    const QString temporary = loudness::tag_temporary_path(path, loudness::new_run_token());
    QString error;
    auto fail = [&](const QString& key, const QString& why = {}) {
        loudness::remove_if_exists(temporary);
        return finish(TagStatus::Failed, get_text(key, {{QStringLiteral("error"), why}}));
    };
    // What the file is when copied, to see that nobody else wrote it before the copy replaces it.
    const auto stamp = [&path] {
        const QFileInfo info(path);
        return std::pair(info.size(), info.lastModified().toMSecsSinceEpoch());
    };
    const auto copied = stamp();
    if (!loudness::copy_to_new_file(path, temporary, &error))
        return fail(QStringLiteral("tag_copy_error_message"), error);
    {
        const auto copy = TagFile::open(temporary, format, true);
        if (!copy->valid()) return fail(QStringLiteral("tag_save_error_message"));
        copy->replace_loudness_fields(wanted);
        if (!copy->save()) return fail(QStringLiteral("tag_save_error_message"));
    }
    {
        // Read back by a reader of its own: what is on disk, not what TagLib holds in memory.
        const auto check = TagFile::open(temporary, format, false);
        if (!check->valid())
            return fail(QStringLiteral("tag_verify_error_message"), get_text(QStringLiteral("tag_verify_unreadable")));
        if (check->loudness_fields() != wanted)
            return fail(QStringLiteral("tag_verify_error_message"), get_text(QStringLiteral("tag_verify_fields")));
        // The ID3v2 version is part of what must stay.
        if (check->id3v2_version() != id3v2_version || check->snapshot() != before)
            return fail(QStringLiteral("tag_verify_error_message"), get_text(QStringLiteral("tag_verify_others")));
    }
    if (stamp() != copied) return fail(QStringLiteral("tag_changed_message"));
    if (!loudness::sync_file(temporary, &error) || !loudness::replace_file(temporary, path, &error))
        return fail(QStringLiteral("tag_replace_error_message"), error);
    result.written = wanted;
    return finish(TagStatus::Written);
}

}  // namespace loudwise::tags
