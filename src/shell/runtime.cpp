#include "shell/runtime.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "base/panic.hpp"
#include "shell/process.hpp"

namespace ostrel::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Wraps a resolver so that only its first answer goes through.
Resolver once(Resolver resolve) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [done, resolve = std::move(resolve)](Reply reply) {
    if (!done->exchange(true)) resolve(std::move(reply));
  };
}

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace

Runtime::Runtime(ApplicationContext context, PluginList plugins, CommandHandler commands, SetupHook setup,
                 std::vector<WindowEventHook> window_hooks, std::unique_ptr<Frontend> frontend)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      commands_(std::move(commands)),
      setup_(std::move(setup)),
      window_hooks_(std::move(window_hooks)),
      events_(std::make_shared<EventHub>()),
      frontend_(std::move(frontend)) {
  if (!frontend_) throw Error("no front-end");
  builtins_.push_back(make_app_module());
  builtins_.push_back(make_event_module());
  builtins_.push_back(make_window_module());
  for (const char* module : {"menu", "path", "tray"}) builtins_.push_back(make_unsupported_module(module));
  frontend_->attach(*this);
}

Runtime::~Runtime() {
  // The front-end's threads call back into this object: stop them first.
  frontend_.reset();
}

AppHandle Runtime::handle() const {
  auto ctx = handle_context_.lock();
  if (!ctx) throw Error("the application is gone");
  return AppHandle(std::move(ctx));
}

Plugin* Runtime::builtin(std::string_view name) const {
  for (const auto& p : builtins_) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

void Runtime::invoke(const Caller& caller, const std::string& name, nlohmann::json args, Resolver resolve) {
  Resolver answer = once(std::move(resolve));
  try {
    if (name.starts_with(kPluginPrefix)) {
      // Checked before anything else: a refused call runs nothing and changes nothing.
      if (!context_.permissions.allows(name, caller)) return answer(Reply::failure(not_allowed_text(name)));
      std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
      auto bar = rest.find('|');
      Plugin* plugin = nullptr;
      if (bar != std::string_view::npos) {
        std::string_view module = rest.substr(0, bar);
        plugin = builtin(module);
        if (!plugin) plugin = plugins_.find(module);
      }
      if (!plugin) return answer(Reply::failure(not_found_text(name)));
      Invocation call{handle(), caller, std::string(rest.substr(bar + 1)), std::move(args), answer};
      if (!plugin->invoke(call)) answer(Reply::failure(not_found_text(name)));
      return;
    }
    // The program's own commands reach the database and the file system: only the
    // application's own pages in its one window may call them, never a remote page that the
    // window was led to or another window.
    if (!caller.local_page || caller.window_label != context_.own_commands_window) {
      return answer(Reply::failure("Command " + name + " not allowed from this page"));
    }
    if (!commands_ || !commands_(handle(), name, std::move(args), answer)) answer(Reply::failure(not_found_text(name)));
  } catch (const std::exception& e) {
    answer(Reply::failure(e.what()));
  }
}

std::shared_ptr<Window> Runtime::create_window(const WindowOptions& options) {
  if (options.label.empty()) throw Error("a window needs a label");
  {
    std::lock_guard lock(mutex_);
    if (windows_.count(options.label)) throw Error("a window labelled " + options.label + " already exists");
  }
  auto window = frontend_->create_window(options);
  if (!window) throw Error("the window " + options.label + " could not be created");
  std::lock_guard lock(mutex_);
  windows_[options.label] = window;
  return window;
}

std::shared_ptr<Window> Runtime::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> Runtime::windows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> r;
  for (auto& [label, w] : windows_) r.push_back(w);
  return r;
}

std::shared_ptr<Tray> Runtime::tray(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second;
}

void Runtime::build_tray() {
  const auto& cfg = context_.config.app.tray_icon;
  if (!cfg) return;
  TrayOptions options{cfg->id.value_or("main"), cfg->icon_path, cfg->icon_as_template,
                      cfg->menu_on_left_click,  cfg->title,     cfg->tooltip};
  auto tray = frontend_->create_tray(options, context_.tray_icon);
  if (!tray) throw Error("the tray item could not be created");
  std::lock_guard lock(mutex_);
  trays_[tray->id()] = std::move(tray);
}

void Runtime::window_event(Window& window, WindowEvent& event) {
  for (auto& hook : window_hooks_) hook(handle(), window, event);
}

void Runtime::guarded(const std::function<void()>& task) {
  if (!run_guarded(task)) {
    // A failure on the main thread is fatal, as a panic there is: reported, status 101. The
    // front-end's last clean-up still runs, so no token of this run is left behind.
    frontend_->shutdown();
    std::fflush(nullptr);
    ::_exit(101);
  }
}

void Runtime::dispatch_run_event(RunEvent& event) {
  if (run_handler_) run_handler_(handle(), event);
}

void Runtime::start() {
  if (setup_) {
    try {
      setup_(handle());
    } catch (const Panic&) {
      throw;
    } catch (const std::exception& e) {
      panic(std::string("Failed to setup app: error encountered during setup hook: ") + e.what());
    }
  }
  RunEvent ready{RunEvent::Kind::Ready, std::nullopt};
  dispatch_run_event(ready);
}

void Runtime::run(RunEventHandler handler) {
  run_handler_ = std::move(handler);
  // A peer that goes away mid-answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  watch_termination_signals([this] { frontend_->post([this] { exit(0); }); });
  frontend_->run([this] { guarded([this] { start(); }); });
  std::fflush(nullptr);
  ::_exit(0);
}

void Runtime::request_exit(std::optional<int> code) {
  if (!frontend_->on_main_thread()) {
    frontend_->post([this, code] { request_exit(code); });
    return;
  }
  RunEvent event{RunEvent::Kind::ExitRequested, code};
  dispatch_run_event(event);
  if (!event.exit_prevented) exit(code.value_or(0));
}

void Runtime::exit(int code) {
  if (!frontend_->on_main_thread()) {
    frontend_->post([this, code] { exit(code); });
    for (;;) ::pause();
  }
  if (exiting_.exchange(true)) {
    std::fflush(nullptr);
    ::_exit(code);
  }
  RunEvent event{RunEvent::Kind::Exit, code};
  run_guarded([&] { dispatch_run_event(event); });
  frontend_->shutdown();
  std::fflush(nullptr);
  // Detached background threads are still running: ending without static destructors keeps
  // them from touching torn-down objects.
  ::_exit(code);
}

}  // namespace ostrel::shell
