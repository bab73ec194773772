// The tracker and the idle monitor over the scripted desktop backend: its fake clock stamps the
// spans, its HID reader feeds the idle counter.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>

#include "desktop/scripted/scripted_backend.hpp"
#include "platforms/idle_duration.hpp"
#include "platforms/macos/window_observer.hpp"
#include "tracker/idle_monitor.hpp"
#include "tracker/tracker.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace ostrel;

class ScriptedDesktop : public tracker_test::DatabaseTest {
 protected:
  ScriptedDesktop() {
    platforms::IDLE_DURATION.store(0);
    backend->set_now(local_time::to_local(local_time::parse_rfc3339("2024-11-20T09:00:00+01:00")->instant));
    desktop::install(backend);
  }
  ~ScriptedDesktop() override {
    desktop::install(nullptr);
    platforms::IDLE_DURATION.store(0);
  }
  tracker::Window window(const char* title) {
    tracker::Window w;
    w.title = title;
    w.executable_name = "App";
    w.date_from = w.date_to = desktop::now_local();
    w.steady_from = w.steady_to = desktop::now_monotonic();
    return w;
  }

  std::shared_ptr<desktop::ScriptedBackend> backend = std::make_shared<desktop::ScriptedBackend>();
};

TEST_F(ScriptedDesktop, SpansEndAtTheSnapshotsInstantsHoweverLongTheMessagesWaited) {
  tracker::TrackerState state = tracker::TrackerState::start();
  backend->advance(std::chrono::milliseconds(2'500));
  notification::CHANNEL().send(window("First"));
  backend->advance(std::chrono::seconds(42));
  notification::CHANNEL().send(window("Second"));
  backend->advance(std::chrono::seconds(3));
  notification::CHANNEL().send(window("Third"));
  // The tracker handles them a minute later (it waited for the database): each span still ends
  // where the next window's snapshot was taken, and none overlaps the next.
  backend->advance(std::chrono::seconds(60));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tracker::run_tracker_step(app, state));
  EXPECT_EQ(rows("SELECT IFNULL(title, 'NULL'), date_from, date_to FROM triggers ORDER BY id"),
            (std::vector<std::string>{"First|2024-11-20 08:00:02.500+00:00|2024-11-20 08:00:44.500+00:00",
                                      "Second|2024-11-20 08:00:44.500+00:00|2024-11-20 08:00:47.500+00:00"}));
}

TEST_F(ScriptedDesktop, TenSecondsOfWorkThenTimeAwayBookOnlyTheWork) {
  using namespace std::chrono_literals;
  tracker::TrackerState state = tracker::TrackerState::start();
  backend->advance(1s);
  tracker::handle_notification(app, state, window("Work"));  // the placeholder before is not booked
  // The user works 10 s in the same window, is away 310 s, then works on; the monitor looks every
  // 5 s on the fake clock and tells the tracker directly.
  const auto start = desktop::now_local().instant;
  const auto last_input = start + 10s, back = start + 320s;
  tracker::monitor_idle_time(
      app,
      [&](std::chrono::milliseconds d) {
        backend->advance(d);
        const auto t = desktop::now_local().instant;
        if (t > back + 10s) return backend->fail_idle_reads("monitor stopped by the test");
        auto idle = t < last_input ? 0ns : t < back ? t - last_input : 1s;
        backend->set_idle_nanoseconds(static_cast<uint64_t>(idle.count()));
      },
      tracker::installed_idle_reader,
      [&](notification::Notification n) { tracker::handle_notification(app, state, std::move(n)); },
      [] { return desktop::now_local(); });
  ASSERT_GE(sink->events.size(), 1u);
  backend->advance(3s);
  tracker::handle_notification(app, state, window("Elsewhere"));
  // Not 338 s: 10 s before the time away, and 19 s from the first input the monitor saw after it.
  EXPECT_EQ(rows("SELECT IFNULL(title, 'NULL'), date_from, date_to FROM triggers ORDER BY id"),
            (std::vector<std::string>{"Work|2024-11-20 08:00:01+00:00|2024-11-20 08:00:11+00:00",
                                      "Work|2024-11-20 08:05:20+00:00|2024-11-20 08:05:39+00:00"}));
  EXPECT_EQ(rows("SELECT seconds FROM daily_category_reports WHERE category_id = 0"), std::vector<std::string>{"29"});
  EXPECT_EQ(platforms::IDLE_DURATION.load(), 0u);
}

}  // namespace

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A user at the scripted desktop: the idle monitor runs on the fake clock, the observer's
// snapshots (send_window, with the backend's idle time) go straight to the tracker.
class UserAtTheDesktop : public ScriptedDesktop {
 protected:
  UserAtTheDesktop() {
    while (notification::CHANNEL().try_receive()) {
    }
    backend->add_application(10, "org.example.editor", "Editor");
    backend->add_window(10, 1, "notes.txt");
    backend->add_application(20, "org.example.mail", "Mail");
    backend->add_window(20, 2, "Inbox");
    backend->add_window(20, 3, "Draft");
    start = desktop::now_local().instant;
    state = tracker::TrackerState::start();
  }
  // Seconds since the start.
  local_time::Instant at(std::chrono::milliseconds t) const { return start + t; }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(desktop::now_local().instant - start);
  }
  void show(int64_t pid, uint64_t window, const char* name, const char* bundle) {
    *platforms::macos::BUNDLE_IDENTIFIER().lock() = bundle;
    *platforms::macos::EXECUTABLE_NAME().lock() = name;
    platforms::macos::send_window(*backend, desktop::Element::window(pid, window));
    deliver();
  }
  void deliver() {
    while (auto message = notification::CHANNEL().try_receive())
      tracker::handle_notification(app, state, std::move(*message));
  }
  Strings spans() {
    return rows(
        "SELECT title, strftime('%H:%M:%f', date_from), strftime('%H:%M:%f', date_to) FROM triggers ORDER BY id");
  }

  local_time::Instant start;
  tracker::TrackerState state;
};

TEST_F(UserAtTheDesktop, NothingAfterTheLastInputIsBookedOnceTheUserIsAwayAndTheReturnCountsFromTheFirstInput) {
  // 10 s of work in the editor, then nobody there until 400.1 s, then typing every 50 ms. While
  // away the editor retitles itself every 30 s and, 60 s into the absence, the mail program brings
  // its window forward, which retitles itself too. At 420 s the user opens the draft.
  const auto last_input = 10'000ms, back = 400'100ms;
  auto idle_at = [&](std::chrono::milliseconds t) -> std::chrono::milliseconds {
    if (t < last_input) return 0ms;
    if (t < back) return t - last_input;
    return (t - back) % 50ms;
  };
  struct Event {
    std::chrono::milliseconds t;
    std::function<void()> run;
  };
  std::deque<Event> events;
  show(10, 1, "Editor", "org.example.editor");
  for (int k = 1; k <= 12; ++k) {
    const auto t = std::chrono::milliseconds(10'000 + 30'000 * k);
    if (k == 2) {
      events.push_back({t, [&] { show(20, 2, "Mail", "org.example.mail"); }});
    } else {
      const bool mail = k > 2;
      events.push_back({t, [this, k, mail] {
                          backend->set_title(mail ? 20 : 10, mail ? 2 : 1, "title " + std::to_string(k));
                          if (mail) show(20, 2, "Mail", "org.example.mail");
                          else show(10, 1, "Editor", "org.example.editor");
                        }});
    }
  }
  events.push_back({420'000ms, [&] { show(20, 3, "Mail", "org.example.mail"); }});
  // The clock moves only in the monitor's sleeps; the events happen at their instants within them.
  auto move_to = [&](std::chrono::milliseconds t) {
    backend->advance(t - elapsed());
    backend->set_idle_nanoseconds(static_cast<uint64_t>(std::chrono::nanoseconds(idle_at(t)).count()));
  };
  tracker::monitor_idle_time(
      app,
      [&](std::chrono::milliseconds d) {
        const auto until = elapsed() + d;
        while (!events.empty() && events.front().t <= until) {
          move_to(events.front().t);
          events.front().run();
          events.pop_front();
        }
        move_to(until);
        if (until > 430'000ms) backend->fail_idle_reads("stopped by the test");
      },
      tracker::installed_idle_reader,
      [&](notification::Notification n) {
        tracker::handle_notification(app, state, std::move(n));
        deliver();
      },
      [] { return desktop::now_local(); });
  // The editor up to the last input; the draft window's predecessor from the first input the
  // monitor saw back (within its 250 ms look, not at the next 5 s pass) to the switch.
  EXPECT_EQ(spans(), (Strings{"notes.txt|08:00:00.000|08:00:10.000", "title 12|08:06:40.250|08:07:00.000"}));
  EXPECT_EQ(rows("SELECT SUM(seconds) FROM daily_category_reports WHERE category_id = 0"), Strings{"30"});
}

TEST_F(UserAtTheDesktop, NothingIsBookedWhileNothingCanBeSeen) {
  struct Case {
    const char* name;
    std::function<void()> before;
    Strings spans;
  } cases[] = {
      {"no display, no window ever", [] {}, {}},
      {"the display says there is nothing", [this] { platforms::macos::send_placeholder(*backend); }, {}},
      {"a window, then none active",
       [this] {
         show(10, 1, "Editor", "org.example.editor");
         backend->advance(5s);
         platforms::macos::send_placeholder(*backend);
       },
       {"notes.txt|08:00:00.000|08:00:05.000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_guard()->execute_batch("DELETE FROM triggers; DELETE FROM uncategorized_triggers;");
    backend->set_now(local_time::to_local(start));
    state = tracker::TrackerState::start();
    c.before();
    deliver();
    backend->advance(8s);
    auto done = std::make_shared<std::promise<void>>();
    tracker::handle_notification(app, state, notification::Finish{desktop::now_local(), done});
    EXPECT_EQ(spans(), c.spans);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM uncategorized_triggers"), Strings{std::to_string(c.spans.size())});
  }
}

}  // namespace
