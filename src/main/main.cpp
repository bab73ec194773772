// The process entry: loads what is compiled in, creates the window observer, fills the shell's
// builder, builds the application on the chosen front-end and hands the main thread to its loop.
//
//   ostrel [--headless] [--port N]
//
// Exit statuses: 1 with "Error: ..." for a failure before the loop runs (a second instance on
// the same data directory and a damaged database file among them); 101 after a panic (a failed
// start-up step reports "Failed to setup app: ..."); 0 from the tray item "Quit" and after
// SIGTERM, SIGINT or SIGHUP.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "base/embedded.hpp"
#include "base/migrations.hpp"
#include "base/outside_settings.hpp"
#include "base/panic.hpp"
#include "desktop/desktop.hpp"
#include "main/config.hpp"
#include "main/database.hpp"
#include "main/error_report.hpp"
#include "main/handlers.hpp"
#include "main/options.hpp"
#include "main/plugin_factory.hpp"
#include "main/router.hpp"
#include "main/setup.hpp"
#include "main/single_instance.hpp"
#include "platforms/macos/window_observer.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_frontend.hpp"
#include "shell/headless/headless.hpp"
#include "shell/process.hpp"
#include "state/app_state.hpp"

namespace {

using namespace ostrel;

// How long a relaunched instance waits for the one that started it to end.
constexpr std::chrono::seconds kRelaunchWait{30};

[[noreturn]] void run(int argc, char** argv) {
  app::Options options = app::parse_options(argc, argv);

  // A broken migration list ends the process before anything is opened.
  auto migrations = migrations::embedded_migrations();

  // The desktop backend and the window-change observer live as long as the process: the observer
  // thread watches the desktop from before the first window until the process ends.
  // The settings that point outside are read here, once, and handed to whoever needs them.
  const auto settings = OutsideSettings::from_environment();

  auto backend = desktop::select_backend(settings.override_of(outside::kDesktop) == "scripted");
  desktop::install(backend);
  platforms::macos::WindowChangeHandler::init(backend).release();

  // One instance per data directory; a relaunch waits for its predecessor to let go.
  auto data_dir = app::resolve_data_dir(settings);
  static auto lock = app::InstanceLock::acquire(
      data_dir, shell::is_relaunched() ? std::chrono::milliseconds(kRelaunchWait) : std::chrono::milliseconds(0));

  // A damaged database file ends the start here, before the loop, with an error that names it
  // (status 1); the file is left as it is.
  app::check_database_file(data_dir);

  // The builder: plugins are set up in the order they are registered here.
  shell::Builder builder;
  for (auto name : {"notification", "dialog", "process", "updater", "os", "shell"})
    builder.plugin(app::make_plugin(name));
  builder.invoke_handler(&route_command);
  builder.manage(AppState::placeholder());
  builder.setup(app::make_setup_hook(std::move(migrations)));
  builder.on_window_event(&app::handle_window_event);
  for (auto name : {"http", "shell", "store", "autostart"}) builder.plugin(app::make_plugin(name));

  // The front-end is chosen here once; the rest of the program holds only the interface.
  std::unique_ptr<shell::Frontend> frontend;
  shell::HeadlessFrontend* headless = nullptr;
  if (options.headless) {
    auto h = std::make_unique<shell::HeadlessFrontend>(shell::HeadlessOptions{options.port, &std::cout});
    headless = h.get();
    frontend = std::move(h);
  } else {
    frontend = shell::gtk::make_frontend();
  }
  auto application = builder.build(
      app::make_application_context(data_dir, settings, embedded::assets(), embedded::icons()), std::move(frontend));
  if (headless) headless->bind_server();

  // The loop takes the main thread; the process ends inside it.
  application.release()->run(&app::handle_run_event);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(argc, argv);
  } catch (const Panic&) {
    return 101;  // already reported
  } catch (const std::exception& e) {
    std::cerr << "Error: " << app::describe_error(e) << std::endl;
    return 1;
  }
}
