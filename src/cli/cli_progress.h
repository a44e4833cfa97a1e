#pragma once
// The progress of a run on standard error: files done of files, the running files with their
// share done, and the time left. On a terminal it is one line drawn over itself, cleared before
// any other text and drawn again after it; elsewhere (asked for with --progress) a plain line now
// and then, so a log file gets a few lines, not a flood.

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

namespace loudwise::cli {

// Whether standard error is a terminal.
bool standard_error_is_terminal();
// The terminal's width in characters (80 when it cannot be told).
int terminal_width();

class ProgressLine {
public:
    ProgressLine(QTextStream& err, bool terminal, int width);
    // Draws `text` now on a terminal; elsewhere at most once every few seconds.
    void show(const QString& text);
    // Takes the line away on a terminal, so other text can be written; show() brings it back.
    void clear();
    // The last line, kept.
    void finish(const QString& text);

private:
    QTextStream& err_;
    bool terminal_;
    int width_;
    bool drawn_ = false;
    QElapsedTimer since_plain_;
};

}  // namespace loudwise::cli
