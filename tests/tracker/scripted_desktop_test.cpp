// The tracker and the idle monitor over the scripted desktop backend: its fake clock stamps the
// spans, its HID reader feeds the idle counter.
#include <gtest/gtest.h>

#include "desktop/scripted/scripted_backend.hpp"
#include "platforms/idle_duration.hpp"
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
