#include "core/tools/tool_process.h"

#include "core/tools/line_splitter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace loudwise::loudness {

void ChildSlot::set(std::shared_ptr<ChildHandle> handle) {
    std::lock_guard lock(mutex_);
    if (closed_ && handle) handle->terminate();
    handle_ = std::move(handle);
}

void ChildSlot::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (handle_) handle_->terminate();
}

void ChildSlot::reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
}

void ChildSlot::clear() { set(nullptr); }

std::shared_ptr<ChildHandle> ChildSlot::get() const {
    std::lock_guard lock(mutex_);
    return handle_;
}

bool ChildSlot::terminate() {
    const auto handle = get();
    if (!handle) return false;
    handle->terminate();
    return true;
}

bool tool_exists(const QString& program) {
    const bool has_folder = program.contains(QLatin1Char('/')) || program.contains(QDir::separator());
    if (!has_folder) return !QStandardPaths::findExecutable(program).isEmpty() || QFileInfo::exists(program);
    return QFileInfo::exists(program);
}

ToolRunResult run_tool(const QString& program, const QStringList& arguments, const ToolRunCallbacks& callbacks) {
    ToolRunResult result;
    if (!tool_exists(program)) {
        result.outcome = ToolOutcome::NotFound;
        return result;
    }
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardOutputFile(QProcess::nullDevice());
    // waitForReadyRead watches the current read channel only.
    child.setReadChannel(QProcess::StandardError);
#ifdef Q_OS_WIN
    // The tools are console programs; started from a window program they would open a console.
    child.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    child.start();
    if (!child.waitForStarted(-1)) {
        result.outcome = ToolOutcome::StartFailed;
        result.error = child.errorString();
        return result;
    }

    auto handle = std::make_shared<ChildHandle>();
    if (callbacks.started) callbacks.started(handle);

    LineSplitter splitter;
    QStringList batch;
    auto take_line = [&](const QByteArray& bytes) {
        const QString line = decode_tool_line(bytes);
        if (callbacks.line) callbacks.line(line);
        if (callbacks.lines) batch.append(line);
        result.output += line;
        result.output += QLatin1Char('\n');
    };
    auto deliver = [&] {
        if (batch.isEmpty()) return;
        callbacks.lines(batch);
        batch.clear();
    };
    auto drain = [&] {
        const QByteArray chunk = child.readAllStandardError();
        if (!chunk.isEmpty())
            for (const QByteArray& line : splitter.feed(chunk)) take_line(line);
        deliver();
    };

    while (true) {
        if (handle->terminate_requested() && !result.killed_on_request && child.state() != QProcess::NotRunning) {
            child.kill();
            result.killed_on_request = true;
        }
        if (child.bytesAvailable() > 0 || child.waitForReadyRead(TOOL_POLL_INTERVAL_MS)) {
            drain();
            continue;
        }
        if (child.state() == QProcess::NotRunning) break;
    }
    child.waitForFinished(-1);
    drain();
    if (auto last = splitter.finish()) take_line(*last);
    deliver();

    if (result.killed_on_request && child.exitStatus() == QProcess::NormalExit) {
        // It had ended by itself just before the kill arrived: its own status counts.
        result.killed_on_request = false;
        result.exit_code = child.exitCode();
    } else if (result.killed_on_request) {
        // A killed child has no exit status of its own on every platform; on request it is 1.
        result.exit_code = 1;
    } else if (child.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.exit_code = child.exitCode();
    } else {
        result.exit_code = child.exitCode();
    }
    return result;
}

}  // namespace loudwise::loudness
