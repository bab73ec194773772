#include "tracker/tracker.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>

#include "base/panic.hpp"
#include "matcher/matcher.hpp"
#include "platforms/idle_duration.hpp"
#include "state/app_state.hpp"
#include "tracker/idle_monitor.hpp"
#include "tracker/span_writers.hpp"

namespace ostrel::tracker {
namespace {

// Matches the new window: title, URL, application name and bundle identifier, in that order.
// The read locks are taken in the order url, title, executable, map and released in reverse when
// this returns, before the caller takes the database lock.
matcher::KeywordMatch match_window(const AppState& app_state, const Window& window) {
  auto url = app_state.url_matcher.read();
  auto title = app_state.title_matcher.read();
  auto executable = app_state.executable_name_matcher.read();
  auto keyword_map = app_state.keyword_map.read();
  const matcher::MatchInput inputs[] = {
      {&window.title, &*title},
      {&window.url, &*url},
      {&window.executable_name, &*executable},
      {&window.bundle_identifier, &*executable},
  };
  return matcher::match_keywords(inputs, *keyword_map);
}

// The last input by the idle counter, read now: while the counter is above the limit, the time
// it counts before `now`; else none.
std::optional<local_time::DateTime> last_input_by_counter(const Clock& now) {
  const uint64_t idle = platforms::IDLE_DURATION.load();
  if (idle <= platforms::kIdleLimitSeconds) return std::nullopt;
  return local_time::to_local(now().wall.instant - std::chrono::seconds(idle));
}

// The moment of `wall`, an instant at or before now, with the monotonic reading it had.
Moment moment_at(const local_time::DateTime& wall, const Clock& now) {
  const Moment m = now();
  return Moment{wall, m.steady - std::max(m.wall.instant - wall.instant, local_time::Instant::duration::zero())};
}

// `end`, or `last_input` when that comes first, never before the running span's start.
local_time::DateTime clipped_end(const TrackerState& state, const local_time::DateTime& end,
                                 const std::optional<local_time::DateTime>& last_input) {
  if (!last_input || last_input->instant >= end.instant) return end;
  return last_input->instant < state.current.date_from.instant ? state.current.date_from : *last_input;
}

// Stores a closed span in a transaction of its own; waits for the database lock while a command
// holds it. Throws a failure that passes (nothing of the span is stored then).
void store_span(AppState& app_state, const ClosedSpan& span) {
  auto db = app_state.db.lock();
  store_closed_span(*db, span);
}

// The running span's lists and productivity come from the catalogue of its match; after a rebuild
// of the matcher (an edit, an import) they are taken from the new one before the span is stored.
void rematch_after_rebuild(const AppState& app_state, TrackerState& state) {
  const uint64_t generation = app_state.matcher_generation.load();
  if (generation == state.matched_generation) return;
  matcher::KeywordMatch match = match_window(app_state, state.current);
  state.keyword_ids = std::move(match.keyword_ids);
  state.category_ids = std::move(match.category_ids);
  state.is_productive = match.is_productive;
  state.matched_generation = generation;
}

void book(AppState& app_state, const HeldSpan& span) {
  const bool focus = counts_as_focus(span.productivity, span.next, span.closing.seconds);
  store_span(app_state, ClosedSpan{span.closing, span.keyword_ids, span.category_ids, focus});
}

// Books the held spans that ended by `input` (all of them without one): input came after them,
// so the user was there. A failed write leaves the span first in line and throws. True when
// something was booked.
bool release_held(const shell::AppHandle& app, TrackerState& state,
                  const std::optional<local_time::DateTime>& input = std::nullopt) {
  bool written = false;
  while (!state.held.empty()) {
    const HeldSpan& span = state.held.front();
    if (input && span.closing.date_to.instant > input->instant + kPresentWithin) break;
    book(app.state<AppState>(), span);
    state.held.pop_front();
    written = true;
  }
  return written;
}

// The user has been away for longer than the limit since `last_input`: the held spans are booked
// up to it (whole when they ended before it, cut when it falls inside, dropped when they began
// after it). True when something was booked.
bool book_held_up_to(const shell::AppHandle& app, TrackerState& state, const local_time::DateTime& last_input) {
  bool written = false;
  while (!state.held.empty()) {
    HeldSpan& span = state.held.front();
    Window& w = span.closing;
    if (w.date_to.instant > last_input.instant) {
      w.date_to = last_input.instant < w.date_from.instant ? w.date_from : last_input;
      w.seconds = local_time::span_seconds(w.date_from.instant, w.date_to.instant);
    }
    if (w.date_to.instant - w.date_from.instant >= kShortestSpan) {
      book(app.state<AppState>(), span);
      written = true;
    }
    state.held.pop_front();
  }
  return written;
}

enum class Closed { too_short, not_booked, held, written };

// Closes the running span at `end` with the lists it was matched with; `next` is the productivity
// of what follows it, for the focus rule. A placeholder, and a span shorter than `kShortestSpan`,
// is not booked. With `hold` the span waits in the state's line (the user had not touched
// anything since before its end); else it is stored. On a failed write nothing of the span is
// stored, the running span is left as it was (so a later close stores it whole) and the error is
// thrown.
Closed close_running_span(const shell::AppHandle& app, TrackerState& state, const local_time::DateTime& end,
                          std::optional<bool> next, bool hold = false) {
  rematch_after_rebuild(app.state<AppState>(), state);
  Window closing = state.current;
  closing.date_to = end;
  closing.seconds = local_time::span_seconds(closing.date_from.instant, closing.date_to.instant);
  if (closing.date_to.instant - closing.date_from.instant < kShortestSpan) return Closed::too_short;
  if (closing.is_placeholder()) return Closed::not_booked;
  HeldSpan span{closing, state.keyword_ids, state.category_ids, state.is_productive, next};
  if (hold || !state.held.empty()) {
    state.held.push_back(std::move(span));
    state.current = std::move(closing);
    return Closed::held;
  }
  book(app.state<AppState>(), span);
  state.current = std::move(closing);
  return Closed::written;
}

// Tells the dashboard that a span was recorded. A failure is thrown after the state has moved on.
void announce_span(const shell::AppHandle& app, bool written) {
  if (written) app.emit("newWindowData", 0);
}

// Whether two snapshots show the same window: the same application and the same desktop window.
bool same_window(const Window& a, const Window& b) {
  return a.source == b.source && a.executable_name == b.executable_name && a.bundle_identifier == b.bundle_identifier;
}

void handle_window(const shell::AppHandle& app, TrackerState& state, Window window, const Clock& now) {
  // Everything is measured at the snapshot's own instants, however long the message waited.
  const Moment at{window.date_from, window.steady_from};
  // While the user is away a new window only replaces the current one, unrecorded, and keeps the
  // lists and productivity of the last matched window. The running span is booked up to the last
  // input first, unless the idle monitor's word already had it booked.
  if (state.paused) {
    state.current = std::move(window);
    return;
  }
  if (auto last_input = last_input_by_counter(now)) {
    bool written = book_held_up_to(app, state, *last_input);
    auto end = clipped_end(state, span_end(state.current, at), last_input);
    written = close_running_span(app, state, end, state.is_productive) == Closed::written || written;
    state.current = std::move(window);
    announce_span(app, written);
    return;
  }
  AppState& app_state = app.state<AppState>();
  // The same title in the same window again: a second message for the same switch.
  const bool same = same_window(window, state.current);
  if (same && window.title == state.current.title) return;
  // Input right before the snapshot: the user is there, and so was for the held spans.
  const bool present = !window.since_input || *window.since_input < kPresentWithin;
  bool written = present && release_held(app, state);

  // Nothing can be seen: the running span ends here, and the placeholder is never booked.
  if (window.is_placeholder()) {
    written = close_running_span(app, state, span_end(state.current, at), std::nullopt, !present) == Closed::written ||
              written;
    state.current = std::move(window);
    state.keyword_ids.clear();
    state.category_ids.clear();
    state.is_productive.reset();
    announce_span(app, written);
    return;
  }

  const uint64_t generation = app_state.matcher_generation.load();
  matcher::KeywordMatch match = match_window(app_state, window);
  // A title change of the same window right after its span began: the span goes on under the new
  // title, as if the window had come with it.
  if (same && !state.current.is_placeholder() && at.steady - state.current.steady_from < kRetitleGrace) {
    state.current.title = std::move(window.title);
    state.current.url = std::move(window.url);
    state.keyword_ids = std::move(match.keyword_ids);
    state.category_ids = std::move(match.category_ids);
    state.is_productive = match.is_productive;
    state.matched_generation = generation;
    announce_span(app, written);
    return;
  }
  // A failed write throws from here with the closing span still current, its lists and
  // productivity in place: the next change stores it whole, and no second is counted twice.
  const Closed closed = close_running_span(app, state, span_end(state.current, at), match.is_productive, !present);
  state.current = std::move(window);
  state.keyword_ids = std::move(match.keyword_ids);
  state.category_ids = std::move(match.category_ids);
  state.matched_generation = generation;
  // After a span too short to book the stored productivity stays that of the window before.
  if (closed != Closed::too_short) state.is_productive = match.is_productive;
  announce_span(app, closed == Closed::written || written);
}

// The user has been away for longer than the limit: the held spans and the running span are
// booked up to the last input, then nothing counts until input comes back.
void handle_idle(const shell::AppHandle& app, TrackerState& state, const local_time::DateTime& last_input) {
  if (state.paused) return;
  const local_time::DateTime end = last_input.instant < state.current.date_from.instant ? state.current.date_from
                                                                                        : last_input;
  // Paused, and the running span starting at the last input, even when the write fails: the time
  // away must never be booked.
  state.paused = true;
  struct StartAtEnd {
    TrackerState& state;
    const local_time::DateTime& end;
    ~StartAtEnd() { state.current.date_from = state.current.date_to = end; }
  } start_at_end{state, end};
  bool written = book_held_up_to(app, state, last_input);
  written = close_running_span(app, state, end, state.is_productive) == Closed::written || written;
  announce_span(app, written);
}

// Input came at `since`. After the user was away the current window counts again from there;
// else the spans held back that ended by then are booked whole.
void handle_active(const shell::AppHandle& app, TrackerState& state, const local_time::DateTime& since,
                   const Clock& now) {
  if (!state.paused) {
    announce_span(app, release_held(app, state, since));
    return;
  }
  state.paused = false;
  if (state.current.date_from.instant < since.instant) {
    const Moment m = moment_at(since, now);
    state.current.date_from = state.current.date_to = m.wall;
    state.current.steady_from = state.current.steady_to = m.steady;
  }
}

// Sleep and exit close the running span at their instant (or at the last input while the user is
// away); nothing follows it, so it is never focus by what comes next.
// Spans held back are booked whole first: the user has not been away for longer than the limit.
bool close_at(const shell::AppHandle& app, TrackerState& state, const Moment& at, const Clock& now) {
  if (state.paused) return false;
  const bool written = release_held(app, state);
  const auto end = clipped_end(state, span_end(state.current, at), last_input_by_counter(now));
  return close_running_span(app, state, end, std::nullopt) == Closed::written || written;
}

}  // namespace

TrackerState TrackerState::start(const Clock& now) {
  TrackerState state;
  state.current = start_window(now);
  return state;
}

Window start_window(const Clock& now) {
  Window window;
  const Moment m = now();
  window.date_from = window.date_to = m.wall;
  window.steady_from = window.steady_to = m.steady;
  return window;
}

Moment desktop_moment() { return Moment{desktop::now_local(), desktop::now_monotonic()}; }

local_time::DateTime span_end(const Window& span, const Moment& at) {
  using Duration = local_time::Instant::duration;
  const Duration steady = std::max<Duration>(at.steady - span.steady_from, Duration::zero());
  const Duration wall = at.wall.instant - span.date_from.instant;
  if (wall >= Duration::zero() && wall <= steady && steady - wall <= kClockJumpTolerance) return at.wall;
  return local_time::to_local(span.date_from.instant + steady);
}

bool counts_as_focus(std::optional<bool> closing, std::optional<bool> next, int64_t closing_seconds) {
  if (next != true) return false;
  if (closing == true) return true;
  return !closing.has_value() && closing_seconds < kFocusGraceSeconds;
}

void handle_notification(const shell::AppHandle& app, TrackerState& state, notification::Notification message,
                         const Clock& now) {
  namespace n = notification;
  if (auto* finish = std::get_if<n::Finish>(&message)) {
    // The last word: whatever happens to the write, the exit goes on and nothing is recorded after.
    struct Done {
      const n::Finish& f;
      ~Done() {
        if (f.done) f.done->set_value();
      }
    } done{*finish};
    if (state.finished) return;
    state.finished = true;
    close_at(app, state, moment_at(finish->at, now), now);
    return;
  }
  if (state.finished) return;
  if (auto* window = std::get_if<Window>(&message)) {
    handle_window(app, state, std::move(*window), now);
  } else if (std::holds_alternative<n::Sleep>(message)) {
    // The span before the sleep is stored up to the sleep; a placeholder runs until the wake,
    // which drops it, so the sleep itself is never booked.
    auto written = close_at(app, state, now(), now);
    state = TrackerState::start(now);
    announce_span(app, written);
  } else if (std::holds_alternative<n::Wake>(message)) {
    // Whatever ran during the sleep is dropped; a placeholder runs from the wake. Spans still
    // held back stay in line.
    auto held = std::move(state.held);
    state = TrackerState::start(now);
    state.held = std::move(held);
  } else if (auto* idle = std::get_if<n::IdleSince>(&message)) {
    handle_idle(app, state, idle->last_input);
  } else if (auto* active = std::get_if<n::ActiveSince>(&message)) {
    handle_active(app, state, active->since, now);
  }
}

void executor(const shell::AppHandle& app, TrackerState& state, const Clock& now) {
  handle_notification(app, state, notification::CHANNEL().receive(), now);
}

bool run_tracker_step(const shell::AppHandle& app, TrackerState& state, const Clock& now) {
  try {
    executor(app, state, now);
    return true;
  } catch (const Panic&) {
    throw;  // already reported by the panic hook; ends the thread
  } catch (const std::exception& e) {
    std::cerr << "Error from Tracker Thread: " << e.what() << '\n' << std::flush;
    return false;
  }
}

namespace {
std::atomic<bool> loop_running{false};
}  // namespace

void run_tracker_loop(shell::AppHandle app) {
  TrackerState state = TrackerState::start(desktop_moment);
  loop_running.store(true);
  for (;;) run_tracker_step(app, state, desktop_moment);
}

bool finish(const local_time::DateTime& at, std::chrono::milliseconds wait) {
  if (!loop_running.load()) return false;
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  notification::CHANNEL().send(notification::Finish{at, std::move(done)});
  return finished.wait_for(wait) == std::future_status::ready;
}

}  // namespace ostrel::tracker
