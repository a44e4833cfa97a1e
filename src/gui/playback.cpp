#include "gui/playback.h"

#include "core/tools/error_lines.h"
#include "core/tools/tools.h"
#include "gui/post_to_gui.h"

#include <QFileInfo>
#include <QWidget>

#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace loudwise::gui {

namespace {

constexpr const char* PREVIEW_ID_PROPERTY = "loudwise_preview_id";
constexpr const char* STOPPED_PROPERTY = "loudwise_preview_stopped";
// Of what ffplay writes to standard error only the beginning is kept, where it tells why it cannot
// play; the rest (a status line several times a second while it plays) is read and dropped.
constexpr qsizetype PREVIEW_ERROR_KEPT_BYTES = 16 * 1024;

quint64 preview_id(const QProcess* child) { return child->property(PREVIEW_ID_PROPERTY).toULongLong(); }

// What QProcess is to start for the tool path: what lies at that path itself when something does
// (QProcess would look a bare name up on PATH only), otherwise the name as found on PATH.
QString program_for(const QString& tool) {
    const QFileInfo info(tool);
    return info.exists() ? info.absoluteFilePath() : tool;
}

}  // namespace

Preview::Preview(QWidget* owner) : owner_(owner) {}

void Preview::post_reset_after(quint64 id) {
    post_to_gui(this, [this, id] {
        const QProcess* recorded = child_;
        if (recorded && preview_id(recorded) != id) return;
        emit reset_due();
    });
}

void Preview::record(QProcess* child) {
    if (child->property(PREVIEW_ID_PROPERTY).isNull()) child->setProperty(PREVIEW_ID_PROPERTY, ++last_id_);
    child_ = child;
}

bool Preview::start(const QString& tool, const QString& file, QString* error, std::optional<double> start_seconds) {
    auto* child = new QProcess(owner_);
    const quint64 id = ++last_id_;
    child->setProperty(PREVIEW_ID_PROPERTY, id);
    child->setProgram(program_for(tool));
    child->setArguments(tools::preview_arguments(file, start_seconds));
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardOutputFile(QProcess::nullDevice());
    auto errors = std::make_shared<QByteArray>();
    connect(child, &QProcess::readyReadStandardError, this, [child, errors] {
        const QByteArray piece = child->readAllStandardError();
        if (errors->size() < PREVIEW_ERROR_KEPT_BYTES) errors->append(piece.left(PREVIEW_ERROR_KEPT_BYTES - errors->size()));
    });
#ifdef Q_OS_WIN
    child->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    // The playback monitor. Whatever ended the child (end of file, a file it cannot play, Stop),
    // finished follows; only then may the QProcess go, as destroying a running one blocks.
    connect(child, &QProcess::finished, this, [this, child, id, errors] {
        errors->append(child->readAllStandardError().left(PREVIEW_ERROR_KEPT_BYTES - errors->size()));
        // A preview that ended by itself without a working audio output played nothing: it says so
        // (whatever its exit status, which is 0 then too). One that was stopped says nothing.
        if (!child->property(STOPPED_PROPERTY).toBool()) {
            const QString reason = tools::audio_output_failure(QString::fromLocal8Bit(*errors));
            if (!reason.isEmpty()) emit playback_failed(reason);
        }
        post_reset_after(id);
        child->deleteLater();
    });
    // A crash after the start is reported here too; a second reset finds the controls idle already.
    connect(child, &QProcess::errorOccurred, this, [this, id](QProcess::ProcessError e) {
        if (e == QProcess::Crashed) post_reset_after(id);
    });

    child->start();
    if (!child->waitForStarted(-1)) {
        if (error) *error = child->errorString();
        delete child;  // never started, so nothing to wait for
        return false;
    }
    child_ = child;
    return true;
}

void Preview::stop() {
    QProcess* child = child_;
    if (!child) return;
    // Killed rather than asked, so it is gone at once; a child that has just ended needs nothing.
    child->setProperty(STOPPED_PROPERTY, true);
    if (child->state() != QProcess::NotRunning) child->kill();
    child_ = nullptr;
    post_reset_after(preview_id(child));
}

}  // namespace loudwise::gui
