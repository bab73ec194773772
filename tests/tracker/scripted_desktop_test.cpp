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
    return w;
  }

  std::shared_ptr<desktop::ScriptedBackend> backend = std::make_shared<desktop::ScriptedBackend>();
};

TEST_F(ScriptedDesktop, TheTrackerStampsSpansWithTheBackendClock) {
  tracker::TrackerState state = tracker::TrackerState::start();
  backend->advance(std::chrono::milliseconds(2'500));
  notification::CHANNEL().send(window("First"));
  backend->advance(std::chrono::seconds(42));
  notification::CHANNEL().send(window("Second"));
  // Both messages waited in the channel: each span closes when its step runs, so the placeholder
  // ends at 44.5 s, not at the first window's snapshot, and the two spans overlap.
  EXPECT_TRUE(tracker::run_tracker_step(app, state));
  EXPECT_TRUE(tracker::run_tracker_step(app, state));
  EXPECT_EQ(rows("SELECT IFNULL(title, 'NULL'), date_from, date_to FROM triggers ORDER BY id"),
            (std::vector<std::string>{"NULL|2024-11-20 08:00:00+00:00|2024-11-20 08:00:44.500+00:00",
                                      "First|2024-11-20 08:00:02.500+00:00|2024-11-20 08:00:44.500+00:00"}));
}

TEST_F(ScriptedDesktop, TheIdleMonitorReadsTheBackendAndPausesTrackingUntilItEnds) {
  tracker::TrackerState state = tracker::TrackerState::start();
  backend->set_idle_nanoseconds(320'000'000'000);
  int passes = 0;
  tracker::monitor_idle_time(
      app,
      [&](std::chrono::seconds) {
        if (++passes == 2) {
          // 320 s idle counted: a window change now replaces the span unrecorded.
          EXPECT_EQ(platforms::IDLE_DURATION.load(), 320u);
          backend->advance(std::chrono::seconds(30));
          tracker::handle_notification(app, state, window("While away"));
          backend->fail_idle_reads("no idle time");
        }
      },
      tracker::installed_idle_reader);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(count("triggers"), 0);
  ASSERT_EQ(sink->events.size(), 1u);
  EXPECT_EQ(sink->events[0], (std::pair<std::string, nlohmann::json>{"idleDetected", true}));
  // The monitor has ended and the counter is back at 0: the next change is recorded again.
  backend->advance(std::chrono::seconds(15));
  tracker::handle_notification(app, state, window("Back"));
  EXPECT_EQ(rows("SELECT title, date_from, date_to FROM triggers"),
            std::vector<std::string>{"While away|2024-11-20 08:00:30+00:00|2024-11-20 08:00:45+00:00"});
}

}  // namespace
