#pragma once
// The loudness tags as texts: which keys there are, and how a measurement becomes their values.
// ReplayGain 2.0 gives a gain to the -18 LUFS reference ("-3.52 dB") and a linear peak
// ("0.988553"); Opus files carry R128 gains instead, whole numbers in 1/256 dB to -23 LUFS
// (RFC 7845), applied on top of the gain in the Opus header.

#include <QString>
#include <QStringList>

#include <optional>

namespace loudwise::tags {

inline constexpr double REPLAYGAIN_REFERENCE_LUFS = -18.0;
inline constexpr double R128_REFERENCE_LUFS = -23.0;

inline const QString REPLAYGAIN_TRACK_GAIN = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
inline const QString REPLAYGAIN_TRACK_PEAK = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
inline const QString REPLAYGAIN_ALBUM_GAIN = QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
inline const QString REPLAYGAIN_ALBUM_PEAK = QStringLiteral("REPLAYGAIN_ALBUM_PEAK");
// Written beside the gains, so that a later run can tell tags made for this reference from older
// ones (ReplayGain 1 wrote the same keys for an 89 dB reference, about 4 dB louder).
inline const QString REPLAYGAIN_REFERENCE_LOUDNESS = QStringLiteral("REPLAYGAIN_REFERENCE_LOUDNESS");
inline const QString R128_TRACK_GAIN = QStringLiteral("R128_TRACK_GAIN");
inline const QString R128_ALBUM_GAIN = QStringLiteral("R128_ALBUM_GAIN");

// Every key that tells a player a loudness gain, in upper case. A file's loudness tags are these
// keys in any case; they are all replaced together, so no stale one is left beside the new ones.
const QStringList& loudness_keys();
bool is_loudness_key(const QString& key);  // any case

// What is measured for a track, and for its album when there is one.
struct TagValues {
    double track_lufs = 0;
    double track_peak_dbtp = 0;  // true peak; -inf for digital silence
    std::optional<double> album_lufs;
    std::optional<double> album_peak_dbtp;  // the highest true peak of the album's files
    bool has_album() const { return album_lufs.has_value(); }
};

// "-3.52 dB": the reference minus the loudness, two decimals (as the ReplayGain 2.0 texts are
// written), never "-0.00".
QString replaygain_gain_text(double lufs);
// The true peak as a linear amplitude with six decimals ("0.988553"; "1.122018" above full scale,
// "0.000000" for silence). Six decimals hold the peak to better than 0.01 dB down to -40 dBTP,
// finer than the meter reads it, and are what readers of the key expect.
QString replaygain_peak_text(double dbtp);
// "-18.00 LUFS".
QString replaygain_reference_text();
// The R128 gain: (-23 - loudness) in 1/256 dB, rounded, within the 16-bit range ("-1234").
QString r128_gain_text(double lufs);

// The reference a REPLAYGAIN_REFERENCE_LOUDNESS text names in LUFS ("-18.00 LUFS", "-18 LUFS"), or
// nothing (an "89.0 dB" of ReplayGain 1, or anything else).
std::optional<double> reference_lufs_from_text(const QString& text);
// Whether `text` names this program's reference.
bool is_own_reference(const QString& text);
// Whether `text` is an R128 gain: a whole number in the 16-bit range.
bool is_r128_gain(const QString& text);

}  // namespace loudwise::tags
