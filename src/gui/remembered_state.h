#pragma once
// The window's remembered state (core/settings/ui_state.h) read at start-up and kept up to date:
// the file chooser's last folder, the targets and the output format.

#include <QString>

namespace loudwise::app {

// Reads the state file beside options.ini and puts its targets and format into the controls.
void restore_remembered_state();
// Writes the controls' targets and format, with the last folder, to the state file.
void save_remembered_state();

QString remembered_browse_folder();
void remember_browse_folder(const QString& folder);

}  // namespace loudwise::app
