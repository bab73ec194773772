#pragma once
// The scripted desktop for tests: applications and windows that a test declares, then drives
// (activations, focus and title changes, idle readings, sleep, wake, trust, browser URLs) on a
// fake clock. Workspace notifications are delivered on the thread that calls the driving
// method; accessibility notifications run on the observers' run loops.
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "desktop/desktop.hpp"

namespace ostrel::desktop {

class ScriptedBackend final : public Backend, Workspace, Accessibility, Scripting, IdleReader, Clock {
 public:
  ScriptedBackend();

  std::string_view name() const override { return "scripted"; }
  IdleReader& hid() override { return *this; }
  Workspace& workspace() override { return *this; }
  Accessibility& accessibility() override { return *this; }
  Scripting& scripting() override { return *this; }
  Clock& clock() override { return *this; }
  uint64_t idle_nanoseconds() override;
  std::optional<Untrusted> untrusted_reason() override;

  // --- Declaring the desktop ---
  void add_application(int64_t pid, std::optional<std::string> bundle_identifier,
                       std::optional<std::string> localized_name);
  // A window; `title` absent means the window has no title attribute.
  void add_window(int64_t pid, uint64_t window, std::optional<std::string> title);
  void remove_window(int64_t pid, uint64_t window);

  // --- Driving it ---
  // Makes the application frontmost with `focused` as its focused window (none: no window) and
  // delivers the activation notification.
  void activate(int64_t pid, std::optional<uint64_t> focused);
  // Nothing is in front any more (no active window, the active one closed): no frontmost
  // application, and the activation notification.
  void deactivate();
  // The display is lost (nothing is in front, trust fails as for a lost display) or back (the
  // application in front before is in front again); each delivers the activation notification.
  void set_display_lost(bool lost);
  // Focus moves to another window of the application: "AXFocusedWindowChanged" on the app.
  void focus_window(int64_t pid, uint64_t window);
  // The window's title changes: "AXTitleChanged" on the window.
  void set_title(int64_t pid, uint64_t window, std::optional<std::string> title);
  void sleep();
  void wake();
  void set_trusted(bool trusted);
  // Observers for this process cannot be made (as for a process that refuses them).
  void refuse_observers(int64_t pid, bool refuse);
  // Registering `notification` on elements of this process fails.
  void refuse_registration(int64_t pid, const std::string& notification, bool refuse);
  // Idle time readings: a value, or a failure of the reader.
  void set_idle_nanoseconds(uint64_t ns);
  void fail_idle_reads(std::string message);
  // The scripting tree of an application, e.g. {"windows": [{"activeTab": {"URL": "…"}}]}:
  // objects are read by key, arrays answer "firstObject", strings are string values.
  void set_script_tree(const std::string& bundle_identifier, nlohmann::json tree);
  void clear_script_tree(const std::string& bundle_identifier);
  // The fake clocks: both follow the system's until the wall clock is first set, then stand
  // still until moved. `advance` moves both; `set_now` sets the wall clock alone, so a later
  // call is a jump of the wall clock that the monotonic clock does not see.
  void set_now(local_time::DateTime now);
  void advance(std::chrono::nanoseconds by);
  // How many trust prompts were requested.
  int trust_requests() const;

 protected:
  std::optional<RunningApplication> do_frontmost_application() override;
  bool do_is_process_trusted() override;
  void do_request_trust() override;
  Element do_create_application(int64_t pid) override;
  AxResult<Element> do_focused_window(const Element& application) override;
  AxResult<std::string> do_title(const Element& window) override;
  AxError do_can_observe(int64_t pid) override;
  AxError do_can_register(const Element& element, const std::string& notification) override;
  std::shared_ptr<ScriptObject> do_application(std::string_view bundle_identifier) override;
  local_time::DateTime do_now_local() override;
  local_time::Monotonic do_now_monotonic() override;

 private:
  struct App {
    RunningApplication info;
    std::map<uint64_t, std::optional<std::string>> windows;
    std::optional<uint64_t> focused;
  };
  mutable std::mutex mutex_;
  std::map<int64_t, App> apps_;
  std::optional<int64_t> frontmost_;
  std::set<int64_t> refused_;
  std::set<std::pair<int64_t, std::string>> refused_registrations_;
  bool trusted_ = true;
  bool display_lost_ = false;
  int trust_requests_ = 0;
  uint64_t idle_ns_ = 0;
  std::optional<std::string> idle_failure_;
  std::map<std::string, nlohmann::json> script_trees_;
  std::optional<local_time::DateTime> now_;
  std::optional<local_time::Monotonic> steady_;
};

}  // namespace ostrel::desktop
