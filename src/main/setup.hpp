#pragma once
// The start-up hook: the window, the tray menu, the database, the data-collection flag, the
// matcher, the crash recorder and the two background threads of the web service.
#include <vector>

#include "base/migrations.hpp"
#include "shell/app_handle.hpp"
#include "shell/runtime.hpp"

namespace ostrel::app {

// Runs the start-up steps in order. Throws the first failing step's error (the shell ends the
// program with "Failed to setup app: ..."); a missing tray item "main" or a thread that cannot be
// started is a panic.
void setup_app(const shell::AppHandle& app, const std::vector<migrations::MigrationEntry>& migrations);

// The hook for the builder: it owns the migration list and releases it when it returns.
shell::SetupHook make_setup_hook(std::vector<migrations::MigrationEntry> migrations);

}  // namespace ostrel::app
