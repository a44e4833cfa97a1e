#pragma once
// The Options dialog: language, tool folder and log settings.

namespace loudwise::settings {

void show_options_dialog();

}  // namespace loudwise::settings
