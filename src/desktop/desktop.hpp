#pragma once
// Desktop services in place of the platform's workspace, accessibility, run loop, scripting and
// HID idle time. One backend is installed at start-up (x11 where a display answers, scripted in
// tests, none otherwise); the rest of the program holds only this interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "desktop/accessibility.hpp"
#include "desktop/clock.hpp"
#include "desktop/element.hpp"
#include "desktop/hid.hpp"
#include "desktop/run_loop.hpp"
#include "desktop/scripting.hpp"
#include "desktop/trust.hpp"
#include "desktop/workspace.hpp"

namespace ostrel::desktop {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's own bundle identifier; the observer skips the application that carries it.
inline constexpr std::string_view kOwnBundleIdentifier = "net.fernwhirl.Ostrel";

// A backend's surfaces. The defaults are the "none" desktop: no frontmost application, no
// notifications, no trust, no scripting objects, the system clock; backends override what
// they have. All surfaces may be used from any thread unless their header says otherwise.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string_view name() const { return "none"; }
  virtual IdleReader& hid() = 0;
  virtual Workspace& workspace();
  virtual Accessibility& accessibility();
  virtual Scripting& scripting();
  virtual Clock& clock() { return system_clock(); }
  // Whether the process may observe other applications' windows.
  virtual bool is_process_trusted() { return accessibility().is_process_trusted(); }
  // Why it may not (none while it may); backends that know the cause override this.
  virtual std::optional<Untrusted> untrusted_reason() {
    return is_process_trusted() ? std::nullopt : std::optional(Untrusted::not_granted);
  }
  // Asks for the permission (the platform's prompt, without waiting for the user); answers the
  // trust state afterwards.
  virtual bool request_trust() {
    accessibility().request_trust();
    return is_process_trusted();
  }
};

// The installed backend, or nullptr when none is (tracking then waits; trust answers false).
Backend* current();
void install(std::shared_ptr<Backend> backend);
// The installed backend as a shared handle (for threads that keep it), or nullptr.
std::shared_ptr<Backend> current_shared();

// The local clock of the installed backend (the system clock without one).
local_time::DateTime now_local();
// Its monotonic clock (the system's without one).
local_time::Monotonic now_monotonic();

// The backend for this run: the scripted one when asked for, else x11 whenever a display
// answers (the DISPLAY environment variable), else none (nullptr).
std::shared_ptr<Backend> select_backend(bool scripted_requested);

}  // namespace ostrel::desktop
