#pragma once
// The workspace: which application is frontmost, and the notifications of activation, sleep and
// wake. Backends deliver notifications from one thread of theirs (the X11 event thread, or the
// thread that drives the scripted backend), one at a time and in order.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ostrel::desktop {

struct RunningApplication {
  std::optional<std::string> bundle_identifier;
  std::optional<std::string> localized_name;
  int64_t process_identifier = -1;  // -1: the application has no process id
  bool operator==(const RunningApplication&) const = default;
};

enum class WorkspaceNotification { did_activate_application, will_sleep, did_wake };

class Workspace {
 public:
  using ObserverToken = uint64_t;

  virtual ~Workspace() = default;

  // The frontmost application, or none. Any thread.
  std::optional<RunningApplication> frontmost_application() { return do_frontmost_application(); }

  // Calls `handler` for every later notification `name`; with `call_now`, also once at once, in
  // turn with the backend's deliveries (for an observer that takes up the present state). Any
  // thread.
  ObserverToken add_observer(WorkspaceNotification name, std::function<void()> handler, bool call_now = false);
  // After it returns, the handler is not called again (a delivery in progress finishes first,
  // unless the handler itself is removing it). Any thread.
  void remove_observer(ObserverToken token);

 protected:
  virtual std::optional<RunningApplication> do_frontmost_application() = 0;
  // Backends call this from their delivery thread.
  void post(WorkspaceNotification name);

 private:
  std::recursive_mutex delivery_mutex_;  // held while handlers run, so removal waits for them
  std::mutex mutex_;
  ObserverToken next_token_ = 1;
  std::map<ObserverToken, std::pair<WorkspaceNotification, std::function<void()>>> observers_;
};

}  // namespace ostrel::desktop
