#pragma once
// What the whole window side shares: the settings and the runner of every job (the catalogue is the
// core's). Made by start-up (or a test) and kept for the run. Only start-up reaches it: each window
// gets the settings and the runner from whoever creates it.

#include "core/jobs/runner.h"
#include "core/settings/config.h"

#include <memory>

namespace loudwise::gui {

struct App {
    std::unique_ptr<settings::Config> config;
    // Runs the main window's jobs (one at a time) and the batch window's (several at once), and
    // owns their children, so leaving ends and joins all of them in one place.
    jobs::JobRunner runner;
};

App& app();

// The settings instance (built by start-up).
settings::Config& config();

}  // namespace loudwise::gui
