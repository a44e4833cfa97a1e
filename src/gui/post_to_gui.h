#pragma once
// Running a call on the GUI thread from any thread.

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <utility>

namespace loudwise::gui {

// Posts `call` to the thread of `context` (the GUI thread for a window and its parts), to run after
// `delay_ms`; a call that finds `context` gone by then does nothing. From another thread `context`
// must outlive the posting: a window ends and joins its jobs before it goes.
template <typename Call>
void post_to_gui(QObject* context, Call&& call, int delay_ms = 0) {
    if (!context) return;
    if (delay_ms <= 0)
        QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::QueuedConnection);
    else
        QTimer::singleShot(delay_ms, context, std::forward<Call>(call));
}

}  // namespace loudwise::gui
