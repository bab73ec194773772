#pragma once
// The tracker thread: turns window, sleep and wake messages into recorded spans.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/local_time.hpp"
#include "desktop/desktop.hpp"
#include "notification/notification.hpp"
#include "notification/window.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::tracker {

// The tracker works on the snapshots the channel carries; inside it, a snapshot is a span.
using notification::Window;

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
  // The matcher rebuild (`AppState::matcher_generation`) the lists and productivity come from.
  uint64_t matched_generation = 0;
  // The user is away (the idle monitor said so): the span was booked up to the last input, and
  // nothing counts until input comes back.
  bool paused = false;
  // The process is ending: the last span is recorded and nothing after it.
  bool finished = false;

  // A placeholder span without texts that starts now; productivity neutral, lists empty.
  static TrackerState start(const Clock& now = desktop::now_local);
};

// A window without texts whose two instants are two readings of `now`, one after the other.
Window start_window(const Clock& now);

// Whether the closing span counts as focus: productive followed by productive, or neutral for
// under 11 s followed by productive.
bool counts_as_focus(std::optional<bool> closing, std::optional<bool> next, int64_t closing_seconds);

// Handles one message at the clock `now`. A closed span is stored in a transaction of its own.
// Throws the database or event error of the step. A write that fails for a passing reason stores
// nothing of the span and leaves it current, so the next change stores it whole; a failed event
// comes after the new window became current. No second is ever counted twice.
void handle_notification(const shell::AppHandle& app, TrackerState& state, notification::Notification message,
                         const Clock& now = desktop::now_local);

// One step: receives the next message from `notification::CHANNEL()` (blocking) and handles it.
void executor(const shell::AppHandle& app, TrackerState& state, const Clock& now = desktop::now_local);

// One step of the loop: runs `executor` and prints its error as "Error from Tracker Thread: "
// and the error's text on standard error. Returns false when the step failed.
bool run_tracker_step(const shell::AppHandle& app, TrackerState& state, const Clock& now = desktop::now_local);

// The thread body: creates the state and handles messages for ever.
void run_tracker_loop(shell::AppHandle app);

// For an orderly exit: asks the running tracker loop to record its span up to `at` and to record
// nothing after it, and waits for that up to `wait`. False when no loop runs or it did not finish
// in time (it may be waiting for the database lock).
bool finish(const local_time::DateTime& at, std::chrono::milliseconds wait);

}  // namespace ostrel::tracker
