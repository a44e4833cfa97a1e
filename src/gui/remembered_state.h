#pragma once
// The main window's remembered state (core/settings/ui_state.h) read at start-up and kept up to
// date: the file chooser's last folder, the targets, the output format and whether the loudness
// graph's window was open.

#include "core/settings/ui_state.h"

namespace loudwise::settings {
class Config;
}

namespace loudwise::gui {

struct MainControls;
class TargetFields;

class RememberedState {
public:
    // The state file lies beside the settings file of `config`.
    RememberedState(const settings::Config& config, MainControls& controls, TargetFields& targets);

    // Reads the state file and puts its targets and format into the controls.
    void restore();
    // Writes the controls' targets and format, with the last folder, to the state file.
    void save();

    QString browse_folder() const { return state_.browse_folder; }
    void remember_browse_folder(const QString& folder);
    // Whether the loudness graph's window was open: it opens again after the next job.
    bool graph_window_shown() const { return state_.graph_window_shown; }
    void remember_graph_window_shown(bool shown);

private:
    QString state_file() const;

    const settings::Config& config_;
    MainControls& c_;
    TargetFields& targets_;
    settings::UiState state_;
};

}  // namespace loudwise::gui
