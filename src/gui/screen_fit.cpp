#include "gui/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyle>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace loudwise::gui {

namespace {

// Moves `start` (of a span `length`) into [low, high), the low end winning.
int fitted_start(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length)); }

QMargins frame_margins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window manager adds its frame (the title bar) some time after the first show, and only then
// does Qt know its size. Until it does, a usual frame is assumed; for a while after the show the
// window is fitted again whenever its frame turns out to be another.
constexpr int FRAME_WATCH_INTERVAL_MS = 100;
constexpr int FRAME_WATCH_ROUNDS = 30;

QMargins assumed_frame(const QWidget* window) {
    const QMargins known = frame_margins(window);
    if (!known.isNull()) return known;
    // Platforms without a window manager (offscreen, minimal) draw no frame at all.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return {};
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int border = std::max(1, window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, window));
    return {border, title + border, border, border};
}

class ScreenFitter final : public QObject {
public:
    ScreenFitter(QWidget* window, UsableArea usable_area, MakeRoom make_room)
        : QObject(window), window_(window), usable_area_(std::move(usable_area)), make_room_(std::move(make_room)) {
        window->installEventFilter(this);
        watch_.setInterval(FRAME_WATCH_INTERVAL_MS);
        connect(&watch_, &QTimer::timeout, this, [this] {
            if (!window_ || !window_->isVisible() || ++rounds_ > FRAME_WATCH_ROUNDS) {
                watch_.stop();
                return;
            }
            if (frame_margins(window_) != fitted_with_) fit();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            // A window that makes room is fitted at once; a dialog once it has its size and place
            // (a message box sizes itself only as it is shown).
            if (make_room_)
                fit();
            else
                QTimer::singleShot(0, this, [this] {
                    if (window_ && window_->isVisible()) fit();
                });
            rounds_ = 0;
            watch_.start();
        }
        return false;
    }

private:
    void fit() {
        fitted_with_ = frame_margins(window_);
        fit_on_screen(window_, usable_area_, make_room_);
    }

    QPointer<QWidget> window_;
    UsableArea usable_area_;
    MakeRoom make_room_;
    QMargins fitted_with_;
    QTimer watch_;
    int rounds_ = 0;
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

void fit_on_screen(QWidget* window, const UsableArea& usable_area, const MakeRoom& make_room) {
    if (!window || !usable_area) return;
    const QRect available = usable_area(window);
    if (!available.isValid()) return;
    const QMargins margins = assumed_frame(window);
    const QSize room = available.size().shrunkBy(margins);
    if (make_room) make_room(room);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect fitted = fitted_frame(frame, available);
    const QSize inner = fitted.size().shrunkBy(margins);
    if (inner != window->size()) window->resize(inner);
    // resize may stop at the window's minimum size: place what it really is. The inner rectangle
    // is set, as what move() means for a window with a frame differs between window systems.
    const QRect placed = fitted_frame(QRect(fitted.topLeft(), window->size().grownBy(margins)), available);
    const QRect inner_placed = placed.marginsRemoved(margins);
    if (inner_placed != window->geometry()) window->setGeometry(inner_placed);
}

void keep_on_screen(QWidget* window, UsableArea usable_area, MakeRoom make_room) {
    if (window) new ScreenFitter(window, std::move(usable_area), std::move(make_room));
}

}  // namespace loudwise::gui
