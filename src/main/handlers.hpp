#pragma once
// The shell's window, tray-menu and run-loop handlers: closing the window hides it (and, on a
// desktop with no tray to open it from, says once how to get it back), exit requests are refused,
// the tray opens the dashboard or quits, and the tracker threads start when the loop is ready.
// All run on the main thread.
#include <string>

#include "shell/app_handle.hpp"
#include "shell/window.hpp"

namespace ostrel::app {

void handle_window_event(const shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event);
void handle_tray_menu_event(const shell::AppHandle& app, const std::string& item_id);
// Shows window "main" with fresh data and gives it the focus: the tray's "Open Dashboard", and a
// later start of the program on the same data directory.
void open_dashboard(const shell::AppHandle& app);
void handle_run_event(const shell::AppHandle& app, shell::RunEvent& event);

// Starts a detached thread running `body` with its own copy of `app`, guarded at its top. A thread
// that cannot be started is fatal ("failed to spawn thread").
void spawn_detached(const shell::AppHandle& app, void (*body)(shell::AppHandle));

}  // namespace ostrel::app
