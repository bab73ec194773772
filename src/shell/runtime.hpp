#pragma once
// Shell internals shared by the front-ends: the command bridge with its permission check, the
// windows and tray items, events, the run loop's hooks and the process's way out.
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl.hpp"
#include "shell/app_handle.hpp"
#include "shell/assets.hpp"
#include "shell/config.hpp"
#include "shell/events.hpp"
#include "shell/plugin.hpp"
#include "shell/window.hpp"

namespace ostrel::shell {

// Raw RGBA pixels (4 bytes a pixel), rows top to bottom, lent from the program's constant data.
struct Icon {
  int width = 0;
  int height = 0;
  std::string_view rgba;
};

// What the build step gets: the configuration, the assets, the pictures, the package
// information and the permission table, plus the per-user data directory.
struct ApplicationContext {
  Config config;
  AssetTable assets;
  std::optional<Icon> window_icon;
  std::optional<Icon> app_icon;
  std::optional<Icon> tray_icon;
  PackageInfo package;
  PermissionTable permissions;
  std::filesystem::path data_dir;
  // The settings that point outside, as read at start-up.
  OutsideSettings outside;
  // The window whose own pages may call the program's own commands.
  std::string own_commands_window = "main";
};

// The program's own commands (names without "plugin:"). Returns false, without answering, for a
// name it does not serve.
using CommandHandler =
    std::function<bool(const AppHandle&, const std::string& name, nlohmann::json args, Resolver resolve)>;
// Throws to fail the start-up; the error's text is reported.
using SetupHook = std::function<void(const AppHandle&)>;
using WindowEventHook = std::function<void(const AppHandle&, Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(const AppHandle&, RunEvent&)>;

class Runtime;

// A front-end: the native side of windows, tray items and the event loop.
class Frontend {
 public:
  virtual ~Frontend() = default;
  // Called once by the build step, before any other method.
  virtual void attach(Runtime& runtime) { runtime_ = &runtime; }
  // Main thread.
  virtual std::shared_ptr<Window> create_window(const WindowOptions& options) = 0;
  virtual std::shared_ptr<Tray> create_tray(const TrayOptions& options, const std::optional<Icon>& icon) = 0;
  // Runs the event loop on the calling (main) thread; `started` runs once inside it, first.
  virtual void run(std::function<void()> started) = 0;
  // Queues `task` for the main thread. Any thread; never blocks, never runs `task` inline.
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // The last clean-up before the process ends. Main thread.
  virtual void shutdown() noexcept {}
  virtual std::shared_ptr<FileDialogs> file_dialogs() { return nullptr; }

 protected:
  Runtime* runtime_ = nullptr;
};

class Runtime {
 public:
  Runtime(ApplicationContext context, PluginList plugins, CommandHandler commands, SetupHook setup,
          std::vector<WindowEventHook> window_hooks, std::unique_ptr<Frontend> frontend);
  ~Runtime();

  // The command bridge. Any thread. `resolve` is called exactly once, maybe later, maybe from
  // another thread.
  void invoke(const Caller& caller, const std::string& name, nlohmann::json args, Resolver resolve);

  // Main thread. Throws `Error` for a label that is taken or empty.
  std::shared_ptr<Window> create_window(const WindowOptions& options);
  std::shared_ptr<Window> window(const std::string& label) const;
  std::vector<std::shared_ptr<Window>> windows() const;
  std::shared_ptr<Tray> tray(const std::string& id) const;

  // Front-end reports, on the main thread.
  void window_event(Window& window, WindowEvent& event);
  // Runs `task` as a main-thread callback: a panic or error that escapes it is fatal (status 101).
  void guarded(const std::function<void()>& task);

  // Runs the event loop; the process ends inside it.
  [[noreturn]] void run(RunEventHandler handler);
  // Asks the run-loop handler; exits with the code (0 when none) unless it refuses. Any thread.
  void request_exit(std::optional<int> code);
  // The shell's clean-up (the `Exit` run event, the front-end's shutdown), then the process ends
  // with `code`. Any thread: off the main thread it queues the exit there and waits for it.
  [[noreturn]] void exit(int code);

  const ApplicationContext& context() const { return context_; }
  const AssetTable& assets() const { return context_.assets; }
  EventHub& events() { return *events_; }
  Frontend& frontend() { return *frontend_; }
  const PluginList& plugins() const { return plugins_; }
  AppHandle handle() const;
  // Built by `App` right after construction; the handle's shared state.
  void bind(std::weak_ptr<AppContext> handle_context) { handle_context_ = std::move(handle_context); }
  void build_tray();

 private:
  Plugin* builtin(std::string_view name) const;
  void start();
  void dispatch_run_event(RunEvent& event);

  ApplicationContext context_;
  PluginList plugins_;
  std::vector<std::unique_ptr<Plugin>> builtins_;
  CommandHandler commands_;
  SetupHook setup_;
  std::vector<WindowEventHook> window_hooks_;
  RunEventHandler run_handler_;
  std::shared_ptr<EventHub> events_;
  std::unique_ptr<Frontend> frontend_;
  std::weak_ptr<AppContext> handle_context_;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Window>> windows_;
  std::map<std::string, std::shared_ptr<Tray>> trays_;
  std::atomic<bool> exiting_{false};
};

// The built-in modules that the shell serves itself.
std::unique_ptr<Plugin> make_app_module();
std::unique_ptr<Plugin> make_event_module();
std::unique_ptr<Plugin> make_window_module();
// A module of granted commands that pages cannot use here: each answers "… is not supported here".
std::unique_ptr<Plugin> make_unsupported_module(std::string name);

}  // namespace ostrel::shell
