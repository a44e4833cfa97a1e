#pragma once
// A desktop double: records every call and returns scripted answers, so no test blocks on a box.

#include "gui/desktop.h"

#include <QElapsedTimer>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace loudwise::testing {

struct DesktopCall {
    // "error", "info", "question", "choice", "open_file", "open_files", "save_file", "folder", "tone",
    // "url", "open_folder", "focus", "events"
    QString kind;
    QString title;  // box title, chooser title, the url, or the folder opened
    QString text;   // box text
    QStringList filters;  // a chooser's filters, or a choice's buttons
    QString default_suffix;
    QString directory;  // where a file chooser opens (a save chooser: the path it suggests)
    QString details;    // an error box's folded-away details
    int frequency_hz = 0;
    int duration_ms = 0;
    qint64 at_ms = 0;  // milliseconds since the double was created
};

class FakeDesktop final : public gui::Desktop {
public:
    FakeDesktop();   // installs itself
    ~FakeDesktop() override;  // restores the real desktop

    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_error_details(QWidget* parent, const QString& title, const QString& text,
                            const QString& details) override;
    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    void show_warning(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    QString choose_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                             const QString& default_suffix, const QString& directory) override;
    QStringList choose_open_files(QWidget* parent, const QString& title, const QStringList& filters) override;
    QString choose_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                             const QString& default_suffix, const QString& suggested) override;
    int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) override;
    QString choose_folder(QWidget* parent, const QString& title) override;
    void tone(int frequency_hz, int duration_ms) override;
    void open_url(const QString& url) override;
    bool open_folder(const QString& folder) override;
    QSize screen_size() override { return screen; }
    // The whole screen unless a test sets `available` (a panel at the top, a scaled screen).
    QRect available_geometry(const QWidget*) override { return available.isValid() ? available : QRect({0, 0}, screen); }
    void force_focus(QWidget* window) override;
    void process_pending_events(QWidget* window) override;

    // Calls of one kind, in order.
    QList<DesktopCall> of_kind(const QString& kind) const;
    // The kinds of all calls, in order ("error", "tone", ...).
    QStringList kinds() const;
    void clear() { calls.clear(); }

    QList<DesktopCall> calls;
    // Scripted answers, taken from the front; when empty: No, cancelled.
    QList<bool> yes_no_answers;
    QStringList chosen_files;
    QStringList chosen_folders;
    QList<QStringList> chosen_file_lists;  // for choose_open_files
    QStringList saved_files;              // for choose_save_file
    QList<int> choice_answers;            // for ask_choice; when empty: -1 (closed)
    QList<bool> open_folder_answers;      // for open_folder; when empty: true (the folder was shown)
    QSize screen{1920, 1080};
    QRect available;
    // Runs inside every call, after it was recorded (for example to look at the window meanwhile).
    std::function<void(const DesktopCall&)> on_call;

private:
    void record(DesktopCall call);
    QElapsedTimer clock_;
};

}  // namespace loudwise::testing
