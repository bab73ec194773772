#pragma once
// The tracker thread: turns window, sleep and wake messages into recorded spans.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/local_time.hpp"
#include "desktop/desktop.hpp"
#include "notification/notification.hpp"
#include "shell/app_handle.hpp"
#include "tracker/window.hpp"

namespace ostrel::tracker {

// The local clock the tracker stamps spans with: the desktop backend's (a scripted backend has a
// fake one, the system clock otherwise); tests may give their own.
using Clock = std::function<local_time::DateTime()>;

// A neutral span shorter than this, followed by a productive window, still counts as focus.
inline constexpr int64_t kFocusGraceSeconds = 11;

// What the tracker thread keeps between messages. The productivity and the two lists are those of
// the window that became current by the last match.
struct TrackerState {
  Window current;
  std::optional<bool> is_productive;  // true productive, false unproductive, none neutral
  std::vector<int64_t> keyword_ids;   // at most one
  std::vector<int64_t> category_ids;

  // A placeholder span without texts that starts now; productivity neutral, lists empty.
  static TrackerState start(const Clock& now = desktop::now_local);
};

// A window without texts whose two instants are two readings of `now`, one after the other.
Window start_window(const Clock& now);

// Whether the closing span counts as focus: productive followed by productive, or neutral for
// under 11 s followed by productive.
bool counts_as_focus(std::optional<bool> closing, std::optional<bool> next, int64_t closing_seconds);

// Handles one message at the clock `now`. Throws the database or event error of the step; after a
// failed write the new window is current all the same, so no span is ever counted twice.
void handle_notification(const shell::AppHandle& app, TrackerState& state, notification::Notification message,
                         const Clock& now = desktop::now_local);

// One step: receives the next message from `notification::CHANNEL()` (blocking) and handles it.
void executor(const shell::AppHandle& app, TrackerState& state, const Clock& now = desktop::now_local);

// One step of the loop: runs `executor` and prints its error as "Error from Tracker Thread: "
// and the error's text on standard error. Returns false when the step failed.
bool run_tracker_step(const shell::AppHandle& app, TrackerState& state, const Clock& now = desktop::now_local);

// The thread body: creates the state and handles messages for ever.
void run_tracker_loop(shell::AppHandle app);

// Starts the idle monitor and then the tracker loop, each on a detached thread with its own copy
// of the handle. Ends the program with "failed to spawn thread" when a thread cannot be started.
void spawn(const shell::AppHandle& app);

}  // namespace ostrel::tracker
