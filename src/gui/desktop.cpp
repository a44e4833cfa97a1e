#include "gui/desktop.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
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

namespace loudwise::platform {

namespace {

// A box shows this many lines of its text at most; a longer text (a tool's whole output) is shown
// in full in the box's scrollable details, so the box always fits on the screen.
constexpr int MESSAGE_BOX_MAX_LINES = 25;

class QtDesktop final : public Desktop {
public:
    void show_error(QWidget* parent, const QString& title, const QString& text) override {
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() <= MESSAGE_BOX_MAX_LINES) {
            QMessageBox::critical(parent, title, text);
            return;
        }
        QMessageBox box(QMessageBox::Critical, title,
                        lines.mid(0, MESSAGE_BOX_MAX_LINES).join(QLatin1Char('\n')) + QStringLiteral("\n\u2026"),
                        QMessageBox::Ok, parent);
        box.setDetailedText(text);
        box.exec();
    }
    void show_info(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::information(parent, title, text);
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    QString choose_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                             const QString& default_suffix) override {
        QFileDialog dialog(parent, title);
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
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }
    QString choose_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                             const QString& default_suffix) override {
        QFileDialog dialog(parent, title);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(default_suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }
    int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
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
    QSize screen_size() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->size() : QSize(1024, 768);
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

Desktop& desktop() {
    static QtDesktop real;
    return installed ? *installed : real;
}

void set_desktop(Desktop* replacement) { installed = replacement; }

}  // namespace loudwise::platform
