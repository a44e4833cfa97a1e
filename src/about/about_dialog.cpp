#include "about/about_dialog.h"

namespace loudwise::about {

void show_info_box() {}
void check_for_updates() {}

}  // namespace loudwise::about
