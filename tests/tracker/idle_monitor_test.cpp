#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "platforms/idle_duration.hpp"
#include "tracker/idle_monitor.hpp"

namespace {

using namespace ostrel;

class RecordingSink : public shell::EventSink {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) override {
    if (fail) throw shell::Error("event queue closed");
    std::lock_guard lock(mutex);
    events.emplace_back(event, payload);
  }
  std::vector<bool> idle_payloads() {
    std::vector<bool> out;
    for (auto& [name, payload] : events) {
      EXPECT_EQ(name, "idleDetected");
      out.push_back(payload.get<bool>());
    }
    return out;
  }
  bool fail = false;
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

// Answers scripted idle times in seconds, then fails as a system without idle time would.
class ScriptedIdle : public desktop::IdleReader {
 public:
  explicit ScriptedIdle(std::deque<uint64_t> seconds) : seconds_(std::move(seconds)) {}
  uint64_t idle_nanoseconds() override {
    if (seconds_.empty()) throw desktop::Error("idle time unavailable");
    uint64_t s = seconds_.front();
    seconds_.pop_front();
    return s * 1'000'000'000 + 999'999'999;  // the remainder is dropped
  }

 private:
  std::deque<uint64_t> seconds_;
};

class IdleMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    platforms::IDLE_DURATION.store(0);
    auto ctx = std::make_shared<shell::AppContext>();
    ctx->events = sink;
    app = shell::AppHandle(ctx);
  }
  void TearDown() override { platforms::IDLE_DURATION.store(0); }

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  shell::AppHandle app;
};

TEST_F(IdleMonitor, PassesCountNewIdlenessAndReportAboveTheLimit) {
  struct Case {
    uint64_t counter, idle;
    uint64_t counter_after;
    std::optional<bool> event;
  } cases[] = {
      {0, 3, 0, false},       // less than 5 s of new idleness: the user is active
      {3, 8, 8, std::nullopt},  // 5 s new, counter 8: nothing sent at 299 or less
      {8, 13, 13, std::nullopt},
      {295, 300, 300, true},  // the counter passes 299
      {290, 294, 0, false},   // 4 s new: reset
      {400, 10, 0, false},    // idle below the counter: the user came back
      {0, 0, 0, false},       // no idle time reported at all
      {0, 299, 299, std::nullopt},
  };
  for (const auto& c : cases) {
    sink->events.clear();
    platforms::IDLE_DURATION.store(c.counter);
    tracker::idle_pass(app, c.idle);
    SCOPED_TRACE(testing::Message() << c.counter << " -> " << c.idle);
    EXPECT_EQ(platforms::IDLE_DURATION.load(), c.counter_after);
    if (c.event) EXPECT_EQ(sink->idle_payloads(), std::vector<bool>{*c.event});
    else EXPECT_TRUE(sink->events.empty());
  }
}

TEST_F(IdleMonitor, RunsEveryFiveSecondsUntilTheReaderFailsThenResetsTheCounter) {
  // 3, 8, 13 from 0, then on to 300 and beyond; then the reader fails.
  auto reader = std::make_shared<ScriptedIdle>(std::deque<uint64_t>{3, 8, 13, 295, 300, 305});
  std::vector<std::chrono::seconds> sleeps;
  std::vector<uint64_t> counters;
  tracker::monitor_idle_time(
      app,
      [&](std::chrono::seconds d) {
        sleeps.push_back(d);
        counters.push_back(platforms::IDLE_DURATION.load());
      },
      [&]() -> std::shared_ptr<desktop::IdleReader> { return reader; });
  EXPECT_EQ(sleeps, std::vector<std::chrono::seconds>(7, std::chrono::seconds(5)));
  EXPECT_EQ(counters, (std::vector<uint64_t>{0, 0, 8, 13, 295, 300, 305}));
  EXPECT_EQ(sink->idle_payloads(), (std::vector<bool>{false, true, true}));
  // The monitor is gone: a count left above 299 would pause tracking for the rest of the run.
  EXPECT_EQ(platforms::IDLE_DURATION.load(), 0u);
}

TEST_F(IdleMonitor, EndsQuietlyWithoutAReader) {
  platforms::IDLE_DURATION.store(400);
  int passes = 0;
  tracker::monitor_idle_time(app, [&](std::chrono::seconds) { ++passes; }, [] { return nullptr; });
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(sink->events.empty());
  EXPECT_EQ(platforms::IDLE_DURATION.load(), 0u);
}

TEST_F(IdleMonitor, AFailedEmissionPanicsAndStillResetsTheCounter) {
  ostrel::set_panic_hook([](const PanicInfo&) {});
  sink->fail = true;
  auto reader = std::make_shared<ScriptedIdle>(std::deque<uint64_t>{200, 400});
  EXPECT_THROW(tracker::monitor_idle_time(app, [](std::chrono::seconds) {}, [&] { return reader; }), Panic);
  EXPECT_EQ(platforms::IDLE_DURATION.load(), 0u);
  ostrel::set_panic_hook({});
}

}  // namespace
