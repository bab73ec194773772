/*
 * Forwards each call of the application handle to the shared context it holds. Events go to the
 * context's sink or a refusing fallback, stores go to the store collection, and windows, tray
 * items and exit go to the runtime, which is checked first.
 */
#include "shell/app_handle.hpp"

#include <nlohmann/json.hpp>

#include "shell/runtime.hpp"
#include "shell/settings_store.hpp"

namespace ostrel::shell {

namespace {

// The sink of a context without one (tests without a front-end): every event is refused.
class NoEventSink : public EventSink {
 public:
  void emit(const std::string&, const nlohmann::json&) override { throw Error("no event sink"); }
};

}  // namespace

EventSink& AppHandle::events() const {
  // One fallback shared by every handle; as a function-local static it is built on first use.
  static NoEventSink none;
  return ctx_->events ? *ctx_->events : none;
}

void AppHandle::emit(const std::string& event) const { events().emit(event, nullptr); }

void AppHandle::emit(const std::string& event, const nlohmann::json& payload) const { events().emit(event, payload); }

std::shared_ptr<SettingsStore> AppHandle::store(const std::string& name) const { return ctx_->stores->open(name); }

Runtime& AppHandle::runtime() const {
  // Every window, tray and exit call below passes through here, so each throws this same error in
  // a context without a front-end.
  if (!ctx_ || !ctx_->runtime) throw Error("no shell runtime");
  return *ctx_->runtime;
}

std::shared_ptr<Window> AppHandle::window(const std::string& label) const { return runtime().window(label); }

std::shared_ptr<Window> AppHandle::create_window(const WindowOptions& options) const {
  return runtime().create_window(options);
}

std::shared_ptr<Tray> AppHandle::tray_by_id(const std::string& id) const { return runtime().tray(id); }

void AppHandle::request_exit(std::optional<int> code) const { runtime().request_exit(code); }

void AppHandle::exit(int code) const { runtime().exit(code); }

}  // namespace ostrel::shell
