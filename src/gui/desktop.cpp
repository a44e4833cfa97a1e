#include "gui/desktop.h"

#include "core/i18n/catalogue.h"
#include "core/text/bounded_text.h"
#include "gui/screen_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace loudwise::gui {

BoxText box_text(const QString& text) {
    const QString shown = text::clip_lines(text, MESSAGE_BOX_MAX_LINE_CHARS, MESSAGE_BOX_MAX_LINES);
    if (shown == text) return {text, {}};
    return {shown, text};
}

namespace {

// Shows a box whose texts are plain text, never rich text: a file name or a tool's output may hold
// markup. Returns the button pressed.
QMessageBox::StandardButton show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons) {
    const BoxText texts = box_text(text);
    QMessageBox box(icon, title, texts.shown, buttons, parent);
    gui::keep_on_screen(&box, usable_area());
    box.setTextFormat(Qt::PlainText);
    // A path or a tool's reason in a box can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!texts.details.isEmpty()) box.setDetailedText(texts.details);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

class QtDesktop final : public Desktop {
public:
    void show_error(QWidget* parent, const QString& title, const QString& text) override {
        show_box(QMessageBox::Critical, parent, title, text, QMessageBox::Ok);
    }
    void show_error_details(QWidget* parent, const QString& title, const QString& text,
                            const QString& details) override {
        // Plain text and bounded, as every box; the details are the tool's output as far as it is kept.
        QMessageBox box(QMessageBox::Critical, title, box_text(text).shown, QMessageBox::Ok, parent);
        gui::keep_on_screen(&box, usable_area());
        box.setTextFormat(Qt::PlainText);
        box.setDetailedText(details);
        box.exec();
    }
    void show_info(QWidget* parent, const QString& title, const QString& text) override {
        show_box(QMessageBox::Information, parent, title, text, QMessageBox::Ok);
    }
    void show_warning(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::warning(parent, title, text);
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        return show_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    QString choose_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                             const QString& default_suffix, const QString& directory) override {
        QFileDialog dialog(parent, title, directory);
        gui::keep_on_screen(&dialog, usable_area());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
        dialog.setDefaultSuffix(default_suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }
    QStringList choose_open_files(QWidget* parent, const QString& title, const QStringList& filters) override {
        QFileDialog dialog(parent, title);
        gui::keep_on_screen(&dialog, usable_area());
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }
    QString choose_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                             const QString& default_suffix, const QString& suggested) override {
        QFileDialog dialog(parent, title, suggested);
        gui::keep_on_screen(&dialog, usable_area());
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(default_suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }
    int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) override {
        const BoxText texts = box_text(text);
        QMessageBox box(QMessageBox::Question, title, texts.shown, QMessageBox::NoButton, parent);
        gui::keep_on_screen(&box, usable_area());
        box.setTextFormat(Qt::PlainText);
        if (!texts.details.isEmpty()) box.setDetailedText(texts.details);
        QList<QAbstractButton*> added;
        for (int i = 0; i < buttons.size(); ++i)
            added << box.addButton(buttons[i], i == buttons.size() - 1 ? QMessageBox::RejectRole
                                                                       : QMessageBox::AcceptRole);
        box.exec();
        return int(added.indexOf(box.clickedButton()));
    }
    QString choose_folder(QWidget* parent, const QString& title) override {
        return QFileDialog::getExistingDirectory(parent, title);
    }
    void tone(int frequency_hz, int duration_ms) override {
#ifdef Q_OS_WIN
        Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(duration_ms));
#else
        Q_UNUSED(frequency_hz);
        QApplication::beep();
        // The desktop beep returns at once; the caller relies on the tone taking its time.
        QThread::msleep(static_cast<unsigned long>(duration_ms));
#endif
    }
    void open_url(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
    bool open_folder(const QString& folder) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }
    QSize screen_size() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->size() : QSize(1024, 768);
    }
    QRect available_geometry(const QWidget* window) override {
        const QScreen* screen = window ? window->screen() : nullptr;
        if (!screen) screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    void force_focus(QWidget* window) override {
        if (!window) return;
        window->raise();
        window->activateWindow();
        window->setFocus(Qt::ActiveWindowFocusReason);
    }
    void process_pending_events(QWidget* window) override {
        if (window) window->update();
        QCoreApplication::processEvents();
    }
};

Desktop* installed = nullptr;

}  // namespace

void show_folder(QWidget* parent, const QString& folder) {
    if (desktop().open_folder(folder)) return;
    desktop().show_error(parent, i18n::get_text(QStringLiteral("open_folder_failed_title")),
                         i18n::get_text(QStringLiteral("open_folder_failed_message"),
                                        {{QStringLiteral("folder"), QDir::toNativeSeparators(folder)}}));
}

Desktop& desktop() {
    static QtDesktop real;
    return installed ? *installed : real;
}

void set_desktop(Desktop* replacement) { installed = replacement; }

std::function<QRect(const QWidget* window)> usable_area() {
    return [](const QWidget* window) { return desktop().available_geometry(window); };
}

}  // namespace loudwise::gui
