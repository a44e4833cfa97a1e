#pragma once
// The seam to the desktop: message boxes, choosers, the tone, opening an address and the screen size.
// The application calls only this interface; tests install a double that records calls and answers.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace loudwise::gui {

class Desktop {
public:
    virtual ~Desktop() = default;

    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    // An error box whose `details` (a tool's whole output) stay folded away below the text.
    virtual void show_error_details(QWidget* parent, const QString& title, const QString& text,
                                    const QString& details) = 0;
    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text) = 0;
    // True for Yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen file, or an empty text when cancelled. `filters` are Qt name filters in order;
    // the chooser opens in `directory` (empty: its own default).
    virtual QString choose_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                                     const QString& default_suffix, const QString& directory) = 0;
    // The chosen files (several may be chosen), or none when cancelled.
    virtual QStringList choose_open_files(QWidget* parent, const QString& title, const QStringList& filters) = 0;
    // A file name to write, or an empty text when cancelled; `default_suffix` is added to a name
    // typed without an extension. `suggested` (a path) gives the folder it opens in and the name it
    // offers; empty: its own default.
    virtual QString choose_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                                     const QString& default_suffix, const QString& suggested = {}) = 0;
    // A question answered with one of `buttons` (in that order): the index of the one pressed, or
    // -1 when the box was closed otherwise.
    virtual int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) = 0;
    // The chosen folder, or an empty text when cancelled.
    virtual QString choose_folder(QWidget* parent, const QString& title) = 0;
    // Plays a tone and returns when it has finished.
    virtual void tone(int frequency_hz, int duration_ms) = 0;
    virtual void open_url(const QString& url) = 0;
    // Shows `folder` in the desktop's file manager; false when the desktop has no program for it.
    virtual bool open_folder(const QString& folder) = 0;
    virtual QSize screen_size() = 0;
    // The part of the screen that windows may use (without panels and docks), in the same
    // coordinates as window positions; the screen of `window` (the primary one when null).
    virtual QRect available_geometry(const QWidget* window) = 0;
    // Gives the keyboard focus to `window`, also when another application holds it.
    virtual void force_focus(QWidget* window) = 0;
    // Lets `window` process all its pending events and display updates.
    virtual void process_pending_events(QWidget* window) = 0;
};

// A box shows at most this many lines of its text, each cut to this many characters, so it lays
// out at once and fits on the screen; the whole text is then in the box's scrollable details.
inline constexpr int MESSAGE_BOX_MAX_LINES = 25;
inline constexpr int MESSAGE_BOX_MAX_LINE_CHARS = 300;
struct BoxText {
    QString shown;
    QString details;  // empty when the whole text is shown
};
BoxText box_text(const QString& text);

// Shows `folder` (open_folder); where the desktop cannot, an error box says so with the folder's
// path, which can be selected and copied there.
void show_folder(QWidget* parent, const QString& folder);

// The desktop in use: the real one unless a test installed another.
Desktop& desktop();
// The usable area of a window's screen as the desktop in use tells it when asked (for keep_on_screen).
std::function<QRect(const QWidget* window)> usable_area();
// Installs `replacement` (not owned); nullptr returns to the real desktop.
void set_desktop(Desktop* replacement);

}  // namespace loudwise::gui
