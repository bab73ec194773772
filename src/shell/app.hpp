#pragma once
// The application builder and the built application.
#include <memory>
#include <string>
#include <vector>

#include "shell/runtime.hpp"

namespace ostrel::shell {

class App;

class Builder {
 public:
  // Keeps one plugin per name: an earlier plugin of the same name is released and the new one
  // goes to the end of the list.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // Replaces the default handler, which serves no command.
  Builder& invoke_handler(CommandHandler handler);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    managed_.push_back([value](ManagedState& m) { m.manage<T>(value); });
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHook hook);
  std::vector<std::string> plugin_names() const { return plugins_.names(); }

  // Builds the application on `frontend`: the handle's state, the tray item from the
  // configuration, each plugin's set-up. Throws `Error`.
  std::unique_ptr<App> build(ApplicationContext context, std::unique_ptr<Frontend> frontend);

 private:
  PluginList plugins_;
  CommandHandler commands_;
  SetupHook setup_;
  std::vector<WindowEventHook> window_hooks_;
  std::vector<std::function<void(ManagedState&)>> managed_;
};

class App {
 public:
  explicit App(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}
  AppHandle handle() const { return AppHandle(context_); }
  Runtime& runtime() const { return *context_->runtime; }
  [[noreturn]] void run(RunEventHandler handler) { runtime().run(std::move(handler)); }

 private:
  std::shared_ptr<AppContext> context_;
};

}  // namespace ostrel::shell
