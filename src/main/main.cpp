// The process entry: loads what is compiled in, creates the window observer, fills the shell's
// builder, builds the application on the chosen front-end and hands the main thread to its loop.
//
//   ostrel [--headless] [--port N]
//   ostrel --headless --sign-in-link
//
// A start on a data directory that a running instance holds hands over to it through its socket
// and ends with 0 once it answered: the running instance shows its window, or prints where it
// listens; `--sign-in-link` prints a fresh sign-in address of the running headless instance.
//
// Exit statuses: 1 with "Error: ..." for a failure before the loop runs (a running instance that
// does not answer and a damaged database file among them); 101 after a panic (a failed start-up
// step reports "Failed to setup app: ..."); 0 from the tray item "Quit" and after SIGTERM, SIGINT
// or SIGHUP.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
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
#include "main/instance_socket.hpp"
#include "main/options.hpp"
#include "main/plugin_factory.hpp"
#include "main/router.hpp"
#include "main/second_start.hpp"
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

// The socket later starts on the data directory ask through; none when it cannot be made (the
// instance then runs, but cannot be brought forward that way).
app::InstanceSocket* open_door(const std::filesystem::path& data_dir) {
  try {
    return app::InstanceSocket::listen(data_dir).release();
  } catch (const std::exception& e) {
    std::cerr << "Later starts cannot reach this instance: " << e.what() << std::endl;
    return nullptr;
  }
}

// Returns only the status of a start that handed over to the running instance.
int run(int argc, char** argv) {
  app::Options options = app::parse_options(argc, argv);

  // A broken migration list ends the process before anything is opened.
  auto migrations = migrations::embedded_migrations();

  // The settings that point outside are read here, once, and handed to whoever needs them.
  const auto settings = OutsideSettings::from_environment();

  // One instance per data directory; a relaunch waits for its predecessor to let go, any other
  // later start hands over to the instance that runs.
  auto data_dir = app::resolve_data_dir(settings);
  if (options.sign_in_link) {
    app::hand_over(data_dir, app::kSignInLinkRequest, std::cout);
    return 0;
  }
  static std::optional<app::InstanceLock> lock;
  try {
    lock.emplace(app::InstanceLock::acquire(
        data_dir, shell::is_relaunched() ? std::chrono::milliseconds(kRelaunchWait) : std::chrono::milliseconds(0)));
  } catch (const app::AlreadyRunning&) {
    if (shell::is_relaunched()) throw;
    app::hand_over(data_dir, app::kOpenRequest, std::cout);
    return 0;
  }

  // The desktop backend and the window-change observer live as long as the process: the observer
  // thread watches the desktop from before the first window until the process ends.
  auto backend = desktop::select_backend(settings.override_of(outside::kDesktop) == "scripted");
  desktop::install(backend);
  platforms::macos::WindowChangeHandler::init(backend).release();

  // A damaged database file ends the start here, before the loop, with an error that names it
  // (status 1); the file is left as it is.
  app::check_database_file(data_dir);
  app::InstanceSocket* door = lock->held() ? open_door(data_dir) : nullptr;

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

  // The loop takes the main thread; the process ends inside it. Later starts are answered once
  // the start-up has run, until the last clean-up.
  application.release()->run([door, headless](const shell::AppHandle& app, shell::RunEvent& event) {
    app::handle_run_event(app, event);
    if (door && event.kind == shell::RunEvent::Kind::Ready) door->serve(app::second_start_answers(app, headless));
    if (door && event.kind == shell::RunEvent::Kind::Exit) door->stop();
  });
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Panic&) {
    return 101;  // already reported
  } catch (const std::exception& e) {
    std::cerr << "Error: " << app::describe_error(e) << std::endl;
    return 1;
  }
}
