#include "tracker/tracker.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>

#include "base/panic.hpp"
#include "main/app_state.hpp"
#include "matcher/matcher.hpp"
#include "platforms/idle_duration.hpp"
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

// Writes the closed span under the caller's database lock.
void record_span(sqlite::Connection& db, const Window& closing, std::vector<int64_t> keyword_ids,
                 std::vector<int64_t> category_ids, bool focus) {
  const int64_t trigger_id = process_trigger(db, closing);
  if (focus) process_focused_triggers(db, trigger_id, closing.date_from, closing.date_to);
  if (keyword_ids.empty() && category_ids.empty()) {
    process_uncategorized_report(db, trigger_id, closing);
  } else {
    process_keyword_reports(db, std::move(keyword_ids), closing, trigger_id);
    process_category_reports(db, std::move(category_ids), closing);
  }
}

void handle_window(const shell::AppHandle& app, TrackerState& state, Window window, const Clock& now) {
  // While the user is away the new window only replaces the current one: the time before it is
  // not recorded, and the lists and productivity of the last matched window stay.
  if (platforms::IDLE_DURATION.load() > platforms::kIdleLimitSeconds) {
    state.current = std::move(window);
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

  matcher::KeywordMatch match = match_window(app_state, window);
  std::vector<int64_t> closing_keywords = std::exchange(state.keyword_ids, std::move(match.keyword_ids));
  std::vector<int64_t> closing_categories = std::exchange(state.category_ids, std::move(match.category_ids));

  Window& closing = state.current;
  closing.date_to = now();
  closing.seconds = local_time::whole_seconds(closing.date_from.instant, closing.date_to.instant);
  if (closing.seconds <= 0) {
    // Nothing to record; the stored productivity stays that of the window before.
    state.current = std::move(window);
    return;
  }

  const bool focus = counts_as_focus(state.is_productive, match.is_productive, closing.seconds);
  auto become_current = [&] {
    state.current = std::move(window);
    state.is_productive = match.is_productive;
  };
  auto db = app_state.db.lock();
  try {
    record_span(*db, closing, std::move(closing_keywords), std::move(closing_categories), focus);
  } catch (...) {
    // Move on all the same: kept as current, the closing span would be written again from its
    // first start at the next change, on top of the rows that did get written.
    become_current();
    throw;
  }
  become_current();
  // Queued, never delivered while we wait, so it is safe under the database lock.
  app.emit("newWindowData", state.current.seconds);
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
  if (auto* window = std::get_if<Window>(&message)) {
    handle_window(app, state, std::move(*window), now);
  } else if (std::holds_alternative<notification::Wake>(message)) {
    // The span that ran before the sleep is dropped; a placeholder runs from the wake.
    state = TrackerState::start(now);
  }
  // Sleep changes nothing.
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

void run_tracker_loop(shell::AppHandle app) {
  TrackerState state = TrackerState::start(desktop::now_local);
  for (;;) run_tracker_step(app, state, desktop::now_local);
}

void spawn(const shell::AppHandle& app) {
  auto start = [](auto body) {
    try {
      std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
      std::fputs("failed to spawn thread\n", stderr);
      std::abort();
    }
  };
  start([app] { run_guarded([&] { monitor_idle_time(app); }); });
  start([app] { run_guarded([&] { run_tracker_loop(app); }); });
}

}  // namespace ostrel::tracker
