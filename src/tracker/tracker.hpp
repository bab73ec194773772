#pragma once
// The tracker thread: turns window, sleep and wake messages into recorded spans.
#include <chrono>
#include <cstdint>
#include <deque>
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

// A moment as the tracker sees it: the local wall time and the monotonic reading taken with it.
struct Moment {
  local_time::DateTime wall;
  local_time::Monotonic steady;
};

// The clocks the tracker reads for what carries no instant of its own (its start, sleep, wake,
// input coming back); a window change carries the instants of its snapshot. The desktop backend's
// clocks by default (a scripted backend has fake ones); tests may give their own.
using Clock = std::function<Moment()>;
Moment desktop_moment();

// A neutral span shorter than this, followed by a productive window, still counts as focus.
inline constexpr int64_t kFocusGraceSeconds = 11;
// A window change this soon after the running span began records nothing for that span.
inline constexpr std::chrono::seconds kShortestSpan{1};
// A title change of the same window this soon after its span began does not end the span: it
// goes on under the new title.
inline constexpr std::chrono::seconds kRetitleGrace{1};
// The wall clock and the monotonic clock may drift apart this much over one span before the
// difference counts as the wall clock having been set.
inline constexpr std::chrono::seconds kClockJumpTolerance{3};
// Input this recent at a span's end means the user was there when it ended.
inline constexpr std::chrono::seconds kPresentWithin{1};

// A closed span, with the lists it was matched with, the productivity of its window and of what
// followed it (for the focus rule).
struct HeldSpan {
  Window closing;
  std::vector<int64_t> keyword_ids;
  std::vector<int64_t> category_ids;
  std::optional<bool> productivity;
  std::optional<bool> next;
};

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
  // Spans that closed while the user had not touched anything since before their end, in order:
  // booked whole once input comes back, or up to the last input once the user has been away for
  // longer than the limit.
  std::deque<HeldSpan> held;

  // A placeholder span without texts that starts now; productivity neutral, lists empty.
  static TrackerState start(const Clock& now = desktop_moment);
};

// A window without texts (a placeholder: never booked) whose instants are readings of `now`.
Window start_window(const Clock& now);

// Where a span that started with `span` ends when it closes at `at`: `at`'s wall time, unless the
// wall clock moved more (or less, beyond `kClockJumpTolerance`) than the monotonic clock since
// the span began; then the span's start plus the monotonic time that passed.
local_time::DateTime span_end(const Window& span, const Moment& at);

// Whether the closing span counts as focus: productive followed by productive, or neutral for
// under 11 s followed by productive.
bool counts_as_focus(std::optional<bool> closing, std::optional<bool> next, int64_t closing_seconds);

// Handles one message; `now` is read only for messages without an instant of their own. A closed
// span is stored in a transaction of its own. Throws the database or event error of the step. A
// write that fails for a passing reason stores nothing of the span and leaves it current (or
// first in line when it was held back), so a later step stores it whole; a failed event comes
// after the new window became current. No second is ever counted twice.
void handle_notification(const shell::AppHandle& app, TrackerState& state, notification::Notification message,
                         const Clock& now = desktop_moment);

// One step: receives the next message from `notification::CHANNEL()` (blocking) and handles it.
void executor(const shell::AppHandle& app, TrackerState& state, const Clock& now = desktop_moment);

// One step of the loop: runs `executor` and prints its error as "Error from Tracker Thread: "
// and the error's text on standard error. Returns false when the step failed.
bool run_tracker_step(const shell::AppHandle& app, TrackerState& state, const Clock& now = desktop_moment);

// The thread body: creates the state and handles messages for ever.
void run_tracker_loop(shell::AppHandle app);

// For an orderly exit: asks the running tracker loop to record its span up to `at` and to record
// nothing after it, and waits for that up to `wait`. False when no loop runs or it did not finish
// in time (it may be waiting for the database lock).
bool finish(const local_time::DateTime& at, std::chrono::milliseconds wait);

}  // namespace ostrel::tracker
