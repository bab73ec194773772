/*
 * Keeps the process-wide installed backend behind a mutex and supplies the "none" desktop: a
 * system clock, and workspace, accessibility and scripting surfaces that report nothing. Backend's
 * default surface getters each return a function-local static, so every backend that does not
 * override a surface shares one instance of it. The free clock functions ask the installed backend
 * first and fall back to the system clock, so installing a backend changes the time every caller
 * sees.
 */
#include "desktop/desktop.hpp"

#include <mutex>

namespace ostrel::desktop {
namespace {

// Guards `installed`; the pointer is read and replaced only while this is held.
std::mutex backend_mutex;
std::shared_ptr<Backend> installed;

class SystemClock final : public Clock {
 protected:
  local_time::DateTime do_now_local() override { return local_time::now_local(); }
};

class NoWorkspace final : public Workspace {
 protected:
  std::optional<RunningApplication> do_frontmost_application() override { return std::nullopt; }
};

// Untrusted, with no applications: every read and every observe or register check answers
// `api_disabled`, and `do_create_application` gives a null element.
class NoAccessibility final : public Accessibility {
 protected:
  bool do_is_process_trusted() override { return false; }
  Element do_create_application(int64_t) override { return {}; }
  AxResult<Element> do_focused_window(const Element&) override { return AxError::api_disabled; }
  AxResult<std::string> do_title(const Element&) override { return AxError::api_disabled; }
  AxError do_can_observe(int64_t) override { return AxError::api_disabled; }
  AxError do_can_register(const Element&, const std::string&) override { return AxError::api_disabled; }
};

class NoScripting final : public Scripting {
 protected:
  std::shared_ptr<ScriptObject> do_application(std::string_view) override { return nullptr; }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

Workspace& Backend::workspace() {
  static NoWorkspace none;
  return none;
}

Accessibility& Backend::accessibility() {
  static NoAccessibility none;
  return none;
}

Scripting& Backend::scripting() {
  static NoScripting none;
  return none;
}

// The lock covers only the read; the raw pointer stays usable only while `installed` still holds
// that backend, since a later `install` may release it.
Backend* current() {
  std::lock_guard lock(backend_mutex);
  return installed.get();
}

std::shared_ptr<Backend> current_shared() {
  std::lock_guard lock(backend_mutex);
  return installed;
}

void install(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(backend_mutex);
  installed = std::move(backend);
}

local_time::DateTime now_local() {
  // The shared handle keeps the backend alive for the clock call even if `install` replaces it on
  // another thread meanwhile.
  auto backend = current_shared();
  return backend ? backend->clock().now_local() : local_time::now_local();
}

local_time::Monotonic now_monotonic() {
  auto backend = current_shared();
  return backend ? backend->clock().now_monotonic() : local_time::now_monotonic();
}

}  // namespace ostrel::desktop
