#include "gui/screen_fit.h"

#include "gui/desktop.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace loudwise::app {

namespace {

// Moves `start` (of a span `length`) into [low, high), the low end winning.
int fitted_start(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length)); }

QMargins frame_margins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window manager adds the frame only after the first show; the second fit uses its real size.
constexpr int REFIT_AFTER_SHOW_MS = 150;

class ScreenFitter final : public QObject {
public:
    ScreenFitter(QWidget* window, MakeRoom make_room) : QObject(window), window_(window), make_room_(std::move(make_room)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            fit_on_screen(window_, make_room_);
            QTimer::singleShot(REFIT_AFTER_SHOW_MS, this, [this] {
                if (window_ && window_->isVisible()) fit_on_screen(window_, make_room_);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    MakeRoom make_room_;
};

}  // namespace

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
}

QSize ContentScrollArea::sizeHint() const {
    return widget() ? widget()->sizeHint().grownBy(contentsMargins()) : QScrollArea::sizeHint();
}

QRect fitted_frame(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x = fitted_start(frame.x(), size.width(), available.left(), available.left() + available.width());
    const int y = fitted_start(frame.y(), size.height(), available.top(), available.top() + available.height());
    return {QPoint(x, y), size};
}

void fit_on_screen(QWidget* window, const MakeRoom& make_room) {
    if (!window) return;
    const QRect available = platform::desktop().available_geometry(window);
    if (!available.isValid()) return;
    const QMargins margins = frame_margins(window);
    const QSize room = available.size().shrunkBy(margins);
    if (make_room) make_room(room);
    const QRect frame = window->frameGeometry();
    const QRect fitted = fitted_frame(frame, available);
    const QSize inner = fitted.size().shrunkBy(margins);
    if (inner != window->size()) window->resize(inner);
    // resize may stop at the window's minimum size: place what it really is.
    const QRect placed = fitted_frame(QRect(fitted.topLeft(), window->frameGeometry().size()), available);
    if (placed.topLeft() != frame.topLeft()) window->move(placed.topLeft());
}

void keep_on_screen(QWidget* window, MakeRoom make_room) {
    if (window) new ScreenFitter(window, std::move(make_room));
}

}  // namespace loudwise::app
