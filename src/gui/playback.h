#pragma once
// The preview of the source file with ffplay.
//
// The preview child is a QProcess on the GUI thread, parented to the window that owns the preview
// and recorded while it plays (playback_process); its finished signal is the playback monitor. Its
// standard error is read (the beginning kept, bounded) to tell a preview that found no audio output. A
// monitor's reset acts only while its own child is still the recorded one or none is recorded, so
// the late end of a stopped preview never forgets a newer one.

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <optional>

class QWidget;

namespace loudwise::gui {

// The fixed texts of the box for a preview that cannot be started (the same in every language).
inline const QString PLAYBACK_ERROR_TITLE = QStringLiteral("Playback Error");
inline const QString PLAYBACK_ERROR_TEXT_PREFIX = QStringLiteral("Failed to start playback:\n");

class Preview final : public QObject {
    Q_OBJECT
public:
    explicit Preview(QWidget* owner);

    // Starts the tool at `tool` playing `file` (from `start_seconds` when given) and records the
    // child. False, with the system's description of the failure in `error`, when it does not start;
    // nothing is recorded then.
    bool start(const QString& tool, const QString& file, QString* error,
               std::optional<double> start_seconds = std::nullopt);
    // Ends the recorded child and forgets it; the reset follows (posted). Does nothing when none is recorded.
    void stop();
    // Forgets the recorded child without stopping it.
    void forget() { child_ = nullptr; }
    // Records `child` as the preview that plays (what start does with the child it started).
    void record(QProcess* child);
    QProcess* playback_process() const { return child_; }

signals:
    // A preview has ended or been stopped: the controls may return to idle. Always posted, so it
    // comes once the current operation has finished.
    void reset_due();
    // A preview ended by itself without playing, as ffplay found no working audio output; `reason`
    // is ffplay's line that says why. Comes before its reset_due.
    void playback_failed(const QString& reason);

private:
    void post_reset_after(quint64 id);

    QWidget* owner_;
    QPointer<QProcess> child_;
    // Each preview child carries a serial number, so a late reset can tell its child from a newer
    // one even after the old QProcess has been deleted and its address reused.
    quint64 last_id_ = 0;
};

}  // namespace loudwise::gui
