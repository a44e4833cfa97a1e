#pragma once
// The About dialog and the update page.

namespace loudwise::about {

void show_info_box();
void check_for_updates();

}  // namespace loudwise::about
