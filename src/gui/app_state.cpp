#include "gui/app_state.h"

namespace loudwise::gui {

App& app() {
    static App state;
    return state;
}

settings::Config& config() { return *app().config; }

}  // namespace loudwise::gui
