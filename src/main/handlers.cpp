#include "main/handlers.hpp"

#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "base/panic.hpp"
#include "desktop/desktop.hpp"
#include "shell/plugins/plugins.hpp"
#include "state/app_state.hpp"
#include "tracker/idle_monitor.hpp"
#include "tracker/tracker.hpp"

namespace ostrel::app {
namespace {

// What a closed window says on a desktop without a tray.
constexpr const char* kKeepsRunning = "Ostrel keeps running";
constexpr const char* kWindowBack =
    "This desktop shows no tray icon to open Ostrel from. Start Ostrel again to bring its window back.";

// How long the last clean-up waits for a writer to finish its current span.
constexpr std::chrono::milliseconds kFinishWritesWait{5000};

// Lets the current holder of the database lock finish (the tracker writes one span under it),
// then closes the file connection, which folds the write-ahead log back into the database.
// The lock stays taken until the process ends, so nothing starts writing afterwards.
void finish_database_writes(const shell::AppHandle& app) {
  auto& state = app.state<AppState>();
  if (state.db.held_by_this_thread()) return;
  static std::optional<Mutex<sqlite::Connection>::Guard> held;
  auto guard = state.db.try_lock_for(kFinishWritesWait);
  if (!guard) return;
  **guard = sqlite::Connection();
  held.emplace(std::move(*guard));
}

// Asks the tracker to record the span that is running up to the exit instant, so an orderly exit
// (tray "Quit", a termination signal) loses no recorded time.
void finish_tracking() { tracker::finish(desktop::now_local(), kFinishWritesWait); }

}  // namespace

void spawn_detached(const shell::AppHandle& app, void (*body)(shell::AppHandle)) {
  try {
    std::thread([app, body] { run_guarded([&] { body(app); }); }).detach();
  } catch (const std::system_error&) {
    panic("failed to spawn thread");
  }
}

void handle_window_event(const shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
  window.hide();
  event.prevent_close();
  // Without a tray host nothing on screen leads back to the window: said once a run.
  static bool told = false;
  auto tray = app.tray_by_id("main");
  if (told || !tray || tray->has_host()) return;
  told = true;
  std::cerr << "Ostrel keeps running without a window: " << kWindowBack << std::endl;
  shell::plugins::show_notification(kKeepsRunning, kWindowBack);
}

void open_dashboard(const shell::AppHandle& app) {
  app.emit("updateData");
  auto window = app.window("main");
  if (!window) panic("window \"main\" not found");
  window->show();
  window->set_focus();
}

void handle_tray_menu_event(const shell::AppHandle& app, const std::string& item_id) {
  if (item_id == "quit") {
    app.exit(0);
  } else if (item_id == "toggle") {
    open_dashboard(app);
  }
}

void handle_run_event(const shell::AppHandle& app, shell::RunEvent& event) {
  switch (event.kind) {
    case shell::RunEvent::Kind::ExitRequested: event.prevent_exit(); break;
    case shell::RunEvent::Kind::Ready:
      spawn_detached(app, &tracker::monitor_idle_time);
      spawn_detached(app, &tracker::run_tracker_loop);
      break;
    case shell::RunEvent::Kind::Exit:
      finish_tracking();
      finish_database_writes(app);
      break;
  }
}

}  // namespace ostrel::app
