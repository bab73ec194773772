// The process entry: loads what is compiled in, creates the window observer, fills the shell's
// builder, builds the application on the chosen front-end and hands the main thread to its loop.
//
//   ostrel [--headless] [--port N]
//
// Exit statuses: 1 with "Error: ..." for a failure before the loop runs (a second instance on
// the same data directory among them); 101 after a panic (a failed start-up step reports
// "Failed to setup app: ..."); 0 from the tray item "Quit" and after SIGTERM, SIGINT or SIGHUP.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "base/embedded.hpp"
#include "base/migrations.hpp"
#include "base/panic.hpp"
#include "commands/utils/utils.hpp"
#include "desktop/desktop.hpp"
#include "main/app_state.hpp"
#include "main/config.hpp"
#include "main/database.hpp"
#include "main/error_report.hpp"
#include "main/handlers.hpp"
#include "main/router.hpp"
#include "main/setup.hpp"
#include "main/single_instance.hpp"
#include "platforms/macos/window_observer.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_frontend.hpp"
#include "shell/headless/headless.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/process.hpp"

namespace {

using namespace ostrel;

// How long a relaunched instance waits for the one that started it to end.
constexpr std::chrono::seconds kRelaunchWait{30};

struct Options {
  bool headless = false;
  int port = 0;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
      std::string v = a == "--port" ? (i + 1 < argc ? argv[++i] : "") : a.substr(7);
      int port = -1;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
        throw std::invalid_argument("--port needs a port number (0 to 65535), not \"" + v + "\"");
      }
      o.port = port;
    } else {
      throw std::invalid_argument("unknown argument \"" + a + "\" (usage: ostrel [--headless] [--port N])");
    }
  }
  return o;
}

// The shell's plugins by registered name (src/shell/plugins); the shell plugin opens only what
// `open_url` would open.
std::unique_ptr<shell::Plugin> plugin(std::string_view name) {
  namespace p = shell::plugins;
  if (name == "notification") return p::make_notification_plugin();
  if (name == "dialog") return p::make_dialog_plugin();
  if (name == "process") return p::make_process_plugin();
  if (name == "updater") return p::make_updater_plugin();
  if (name == "os") return p::make_os_plugin();
  if (name == "http") return p::make_http_plugin();
  if (name == "shell") return p::make_shell_plugin(&commands::utils::web_url_problem);
  if (name == "store") return p::make_store_plugin();
  if (name == "autostart") return p::make_autostart_plugin();
  return std::make_unique<shell::PendingPlugin>(std::string(name));
}

bool route(const shell::AppHandle& app, const std::string& name, nlohmann::json args, shell::Resolver resolve) {
  return route_command(app, name, std::move(args),
                       [resolve = std::move(resolve)](CommandReply r) { resolve(shell::Reply{r.ok, std::move(r.value)}); });
}

[[noreturn]] void run(int argc, char** argv) {
  Options options = parse_options(argc, argv);

  // 1. The migration list: a broken list ends the process before anything is opened.
  auto migrations = migrations::embedded_migrations();

  // 2.-3. The desktop backend and the window-change observer, kept for the life of the process.
  const char* desktop_choice = std::getenv("OSTREL_DESKTOP");
  auto backend = desktop::select_backend(desktop_choice && std::strcmp(desktop_choice, "scripted") == 0);
  desktop::install(backend);
  platforms::macos::WindowChangeHandler::init(backend).release();

  // One instance per data directory; a relaunch waits for its predecessor to let go.
  auto data_dir = app::resolve_data_dir();
  static auto lock = app::InstanceLock::acquire(
      data_dir, shell::is_relaunched() ? std::chrono::milliseconds(kRelaunchWait) : std::chrono::milliseconds(0));

  // 4.-11. The builder.
  shell::Builder builder;
  for (auto name : {"notification", "dialog", "process", "updater", "os", "shell"}) builder.plugin(plugin(name));
  builder.invoke_handler(&route);
  builder.manage(AppState::placeholder());
  builder.setup(app::make_setup_hook(std::move(migrations)));
  builder.on_window_event(&app::handle_window_event);
  for (auto name : {"http", "shell", "store", "autostart"}) builder.plugin(plugin(name));

  // 12. The front-end, chosen here once, and the build.
  std::unique_ptr<shell::Frontend> frontend;
  shell::HeadlessFrontend* headless = nullptr;
  if (options.headless) {
    auto h = std::make_unique<shell::HeadlessFrontend>(shell::HeadlessOptions{options.port, &std::cout});
    headless = h.get();
    frontend = std::move(h);
  } else {
    frontend = shell::gtk::make_frontend();
  }
  auto application =
      builder.build(app::make_application_context(data_dir, embedded::assets()), std::move(frontend));
  if (headless) headless->bind_server();

  // 13. The loop takes the main thread; the process ends inside it.
  application.release()->run(&app::handle_run_event);
}

}  // namespace

// An allocation that fails ends the process at once, saying how much was asked for; there is
// no unwinding through code that cannot handle it.
namespace {

[[noreturn]] void allocation_failed(std::size_t size) {
  char text[80];
  int n = std::snprintf(text, sizeof text, "memory allocation of %zu bytes failed\n", size);
  if (n > 0) [[maybe_unused]] auto r = ::write(2, text, static_cast<size_t>(n));
  std::abort();
}

void* allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) allocation_failed(size);
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  void* p = nullptr;
  if (::posix_memalign(&p, std::max(static_cast<std::size_t>(align), sizeof(void*)), size ? size : 1) != 0) {
    allocation_failed(size);
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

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
