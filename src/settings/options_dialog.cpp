#include "settings/options_dialog.h"

namespace loudwise::settings {

void show_options_dialog() {}

}  // namespace loudwise::settings
