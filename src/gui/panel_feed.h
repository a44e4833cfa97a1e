#pragma once
// Carries a worker's panel lines and its completion to the GUI thread. Lines are collected under a
// lock and flushed in batches by one posted call at a time, so a tool that floods its output cannot
// starve the GUI thread; the completion runs only after every line before it stands in the panel.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace loudwise::app {

class PanelFeed : public std::enable_shared_from_this<PanelFeed> {
public:
    // Lines added to the panel by one posted call; the rest waits for the next one.
    static constexpr int MAX_LINES_PER_FLUSH = 2000;

    static std::shared_ptr<PanelFeed> create();

    // Any thread. The line is stripped of white space at both ends; an empty one shows nothing.
    void add_line(const QString& line);
    // Any thread, once, after the last line: `completion` runs on the GUI thread after all lines.
    void finish(std::function<void()> completion);

private:
    PanelFeed() = default;
    void post_flush_locked();
    void flush();

    std::mutex mutex_;
    QStringList pending_;
    std::function<void()> completion_;
    bool flush_posted_ = false;
};

}  // namespace loudwise::app
