#pragma once
// The application handle: a cheap copy that any thread, hook or task holds. Through it code
// reaches the managed state (by type), the application data directory, the package information,
// the settings stores, and the shell's services (events, dialogs, opener).
#include <any>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <typeindex>

#include "base/outside_settings.hpp"
#include "base/own_files.hpp"
#include "shell/services.hpp"
#include "shell/window.hpp"

namespace ostrel::shell {

class Runtime;          // the front-end's windows, tray and event loop (shell internals, runtime.hpp)
class SettingsStore;    // settings_store.hpp
class StoreCollection;  // settings_store.hpp

// Values registered by type before the event loop runs; every lookup of a registered type succeeds.
class ManagedState {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    values_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  T& get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) throw Error(std::string("state not managed: ") + typeid(T).name());
    return *std::any_cast<const std::shared_ptr<T>&>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::any> values_;
};

struct AppContext {
  std::filesystem::path data_dir;
  OutsideSettings outside;  // as read at start-up
  PackageInfo package;
  ManagedState managed;
  std::shared_ptr<StoreCollection> stores;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<FileDialogs> dialogs;
  std::shared_ptr<Opener> opener;
  std::shared_ptr<Runtime> runtime;  // absent in tests without a front-end
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppContext> ctx) : ctx_(std::move(ctx)) {}

  template <class T>
  T& state() const {
    return ctx_->managed.get<T>();
  }

  const std::filesystem::path& data_dir() const { return ctx_->data_dir; }
  const OutsideSettings& outside() const { return ctx_->outside; }
  const PackageInfo& package_info() const { return ctx_->package; }
  // The settings map of a store file (".settings"), shared process-wide.
  std::shared_ptr<SettingsStore> store(const std::string& name = std::string(own_files::kSettings)) const;
  // Queues an event for every window of the web user interface (payload null: no payload).
  void emit(const std::string& event) const;
  void emit(const std::string& event, const nlohmann::json& payload) const;
  // The sink `emit` queues to, for code below the shell; without one, its `emit` throws `Error`.
  EventSink& events() const;
  FileDialogs& dialogs() const {
    if (!ctx_->dialogs) throw Error("no file dialogs");
    return *ctx_->dialogs;
  }
  Opener& opener() const {
    if (!ctx_->opener) throw Error("no opener");
    return *ctx_->opener;
  }
  AppContext& context() const { return *ctx_; }
  bool valid() const { return ctx_ != nullptr; }

  // Windows and tray items. `window` and `tray_by_id` answer nullptr for an unknown label or id.
  // `create_window` runs on the main thread and throws `Error`.
  std::shared_ptr<Window> window(const std::string& label) const;
  std::shared_ptr<Window> create_window(const WindowOptions& options) const;
  std::shared_ptr<Tray> tray_by_id(const std::string& id) const;
  // An exit request: the run-loop handler may refuse it. Any thread.
  void request_exit(std::optional<int> code = std::nullopt) const;
  // The shell's clean-up, then the process ends with `code`. Any thread.
  [[noreturn]] void exit(int code) const;
  Runtime& runtime() const;

 private:
  std::shared_ptr<AppContext> ctx_;
};

}  // namespace ostrel::shell
