#include "cli/cli_progress.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace loudwise::cli {

namespace {

// A plain progress line (no terminal) comes at most this often.
constexpr qint64 PLAIN_LINE_EVERY_MS = 5000;

}  // namespace

bool standard_error_is_terminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

int terminal_width() {
#ifndef Q_OS_WIN
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

ProgressLine::ProgressLine(QTextStream& err, bool terminal, int width)
    : err_(err), terminal_(terminal), width_(qMax(20, width)) {}

void ProgressLine::show(const QString& text) {
    if (terminal_) {
        // One character short of the width: a full line would wrap on some terminals.
        err_ << "\r\x1b[K" << text.left(width_ - 1);
        err_.flush();
        drawn_ = true;
        return;
    }
    if (since_plain_.isValid() && since_plain_.elapsed() < PLAIN_LINE_EVERY_MS) return;
    since_plain_.start();
    err_ << text << '\n';
    err_.flush();
}

void ProgressLine::clear() {
    if (!terminal_ || !drawn_) return;
    err_ << "\r\x1b[K";
    err_.flush();
    drawn_ = false;
}

void ProgressLine::finish(const QString& text) {
    // On a terminal the last line takes the progress line's place, drawn or not.
    if (terminal_) err_ << "\r\x1b[K";
    drawn_ = false;
    err_ << text << '\n';
    err_.flush();
}

}  // namespace loudwise::cli
