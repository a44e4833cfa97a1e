#include "gui/app_state.h"

#include "gui/post_to_gui.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QTimer>

namespace loudwise::app {

App& app() {
    static App state;
    return state;
}

settings::Config& config() { return *app().config; }

void post_to_gui(std::function<void()> call, int delay_ms) {
    QMainWindow* context = app().window;
    if (!context) return;
    if (delay_ms <= 0)
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    else
        QTimer::singleShot(delay_ms, context, std::move(call));
}

}  // namespace loudwise::app
