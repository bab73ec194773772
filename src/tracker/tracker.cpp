#include "tracker/tracker.hpp"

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

// The instant the running span is booked up to when it closes at `now`: `now`, or, while the idle
// counter is above the limit, the last input (now minus the idle seconds), never before its start.
local_time::DateTime booked_end(const TrackerState& state, const local_time::DateTime& now) {
  const uint64_t idle = platforms::IDLE_DURATION.load();
  if (idle <= platforms::kIdleLimitSeconds) return now;
  local_time::DateTime last_input = local_time::to_local(now.instant - std::chrono::seconds(idle));
  return last_input.instant < state.current.date_from.instant ? state.current.date_from : last_input;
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

// Closes the running span at `end` and stores it with the lists it was matched with; `next` is the
// productivity of what follows it, for the focus rule. A span of 0 s or less is not written (false
// is returned). On a failed write nothing of the span is stored, the running span is left as it
// was (so a later close stores it whole) and the error is thrown.
bool close_running_span(const shell::AppHandle& app, TrackerState& state, const local_time::DateTime& end,
                        std::optional<bool> next) {
  rematch_after_rebuild(app.state<AppState>(), state);
  Window closing = state.current;
  closing.date_to = end;
  closing.seconds = local_time::whole_seconds(closing.date_from.instant, closing.date_to.instant);
  if (closing.seconds <= 0) return false;
  const bool focus = counts_as_focus(state.is_productive, next, closing.seconds);
  store_span(app.state<AppState>(), ClosedSpan{closing, state.keyword_ids, state.category_ids, focus});
  state.current = std::move(closing);
  return true;
}

// Tells the dashboard that a span was recorded. A failure is thrown after the state has moved on.
void announce_span(const shell::AppHandle& app, bool written) {
  if (written) app.emit("newWindowData", 0);
}

void handle_window(const shell::AppHandle& app, TrackerState& state, Window window, const Clock& now) {
  // While the user is away a new window only replaces the current one, unrecorded, and keeps the
  // lists and productivity of the last matched window. The running span is booked up to the last
  // input first, unless the idle monitor's word already had it booked.
  if (state.paused) {
    state.current = std::move(window);
    return;
  }
  if (platforms::IDLE_DURATION.load() > platforms::kIdleLimitSeconds) {
    auto written = close_running_span(app, state, booked_end(state, now()), state.is_productive);
    state.current = std::move(window);
    announce_span(app, written);
    return;
  }
  AppState& app_state = app.state<AppState>();
  // The same title again (a second message for the same switch, or two applications whose front
  // windows share a title) keeps the running span.
  if (window.title == state.current.title) return;
  // A window without an application name is dropped; the running span goes on, without keywords.
  if (!window.executable_name || window.executable_name->empty()) {
    state.keyword_ids.clear();
    state.category_ids.clear();
    return;
  }

  const uint64_t generation = app_state.matcher_generation.load();
  matcher::KeywordMatch match = match_window(app_state, window);
  // A failed write throws from here with the closing span still current, its lists and
  // productivity in place: the next change stores it whole, and no second is counted twice.
  auto written = close_running_span(app, state, now(), match.is_productive);
  state.current = std::move(window);
  state.keyword_ids = std::move(match.keyword_ids);
  state.category_ids = std::move(match.category_ids);
  state.matched_generation = generation;
  // After a span of 0 s the stored productivity stays that of the window before.
  if (written) state.is_productive = match.is_productive;
  announce_span(app, written);
}

// The user has been away for longer than the limit: the running span is booked up to the last
// input, then nothing counts until input comes back.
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
  auto written = close_running_span(app, state, end, state.is_productive);
  announce_span(app, written);
}

// Input is back: the current window counts again from `since`.
void handle_active(TrackerState& state, const local_time::DateTime& since) {
  if (!state.paused) return;
  state.paused = false;
  if (state.current.date_from.instant < since.instant) state.current.date_from = state.current.date_to = since;
}

// Sleep and exit close the running span at their instant (or at the last input while the user is
// away); nothing follows it, so it is never focus by what comes next.
bool close_at(const shell::AppHandle& app, TrackerState& state, const local_time::DateTime& at) {
  if (state.paused) return false;
  return close_running_span(app, state, booked_end(state, at), std::nullopt);
}

}  // namespace

TrackerState TrackerState::start(const Clock& now) {
  TrackerState state;
  state.current = start_window(now);
  return state;
}

Window start_window(const Clock& now) {
  Window window;
  window.date_from = now();
  window.date_to = now();
  return window;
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
    close_at(app, state, finish->at);
    return;
  }
  if (state.finished) return;
  if (auto* window = std::get_if<Window>(&message)) {
    handle_window(app, state, std::move(*window), now);
  } else if (std::holds_alternative<n::Sleep>(message)) {
    // The span before the sleep is stored up to the sleep; a placeholder runs until the wake,
    // which drops it, so the sleep itself is never booked.
    auto written = close_at(app, state, now());
    state = TrackerState::start(now);
    announce_span(app, written);
  } else if (std::holds_alternative<n::Wake>(message)) {
    // Whatever ran during the sleep is dropped; a placeholder runs from the wake.
    state = TrackerState::start(now);
  } else if (auto* idle = std::get_if<n::IdleSince>(&message)) {
    handle_idle(app, state, idle->last_input);
  } else if (auto* active = std::get_if<n::ActiveSince>(&message)) {
    handle_active(state, active->since);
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
  TrackerState state = TrackerState::start(desktop::now_local);
  loop_running.store(true);
  for (;;) run_tracker_step(app, state, desktop::now_local);
}

bool finish(const local_time::DateTime& at, std::chrono::milliseconds wait) {
  if (!loop_running.load()) return false;
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  notification::CHANNEL().send(notification::Finish{at, std::move(done)});
  return finished.wait_for(wait) == std::future_status::ready;
}

}  // namespace ostrel::tracker
