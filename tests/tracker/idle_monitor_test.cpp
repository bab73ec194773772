#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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

  // What the tracker was told, as "idle since HH:MM:SS" or "active since HH:MM:SS" (UTC).
  std::vector<std::string> told;
  tracker::TrackerNotifier tell = [this](notification::Notification n) {
    auto hms = [](const local_time::DateTime& t) { return local_time::format_stored_instant(t.instant).substr(11, 8); };
    if (auto* i = std::get_if<notification::IdleSince>(&n)) told.push_back("idle since " + hms(i->last_input));
    else if (auto* a = std::get_if<notification::ActiveSince>(&n)) told.push_back("active since " + hms(a->since));
    else told.push_back("something else");
  };
  const local_time::DateTime noon = local_time::to_local(local_time::parse_rfc3339("2024-05-01T12:00:00Z")->instant);
  tracker::MonitorClock clock = [this] { return noon; };

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  shell::AppHandle app;
};

TEST_F(IdleMonitor, PassesCountNewIdlenessAndReportAboveTheLimit) {
  // The tracker hears of the limit being passed (with the last input) and of every pass that finds
  // the user active (with the latest input), the return after time away included.
  struct Case {
    uint64_t counter, idle;
    uint64_t counter_after;
    std::optional<bool> event;
    std::vector<std::string> told;
  } cases[] = {
      {0, 3, 0, false, {"active since 11:59:57"}},  // less than 5 s of new idleness: the user is active
      {3, 8, 8, std::nullopt, {}},                  // 5 s new, counter 8: nothing sent at 299 or less
      {8, 13, 13, std::nullopt, {}},
      {295, 300, 300, true, {"idle since 11:55:00"}},   // the counter passes 299
      {300, 305, 305, true, {}},                        // already told
      {290, 294, 0, false, {"active since 11:55:06"}},  // 4 s new: reset
      {400, 10, 0, false, {"active since 11:59:50"}},   // idle below the counter: the user came back
      {400, 402, 0, false, {"active since 11:53:18"}},
      {0, 0, 0, false, {"active since 12:00:00"}},  // no idle time reported at all
      {0, 299, 299, std::nullopt, {}},
      {0, 320, 320, true, {"idle since 11:54:40"}},
  };
  for (const auto& c : cases) {
    sink->events.clear();
    told.clear();
    platforms::IDLE_DURATION.store(c.counter);
    tracker::idle_pass(app, c.idle, noon, tell);
    SCOPED_TRACE(testing::Message() << c.counter << " -> " << c.idle);
    EXPECT_EQ(platforms::IDLE_DURATION.load(), c.counter_after);
    if (c.event) EXPECT_EQ(sink->idle_payloads(), std::vector<bool>{*c.event});
    else EXPECT_TRUE(sink->events.empty());
    EXPECT_EQ(told, c.told);
  }
}

TEST_F(IdleMonitor, RunsEveryFiveSecondsUntilTheReaderFailsThenResetsTheCounter) {
  // 3, 8, 13 from 0, then on to 300 and beyond; then the reader fails.
  auto reader = std::make_shared<ScriptedIdle>(std::deque<uint64_t>{3, 8, 13, 295, 300, 305});
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<uint64_t> counters;
  tracker::monitor_idle_time(
      app,
      [&](std::chrono::milliseconds d) {
        sleeps.push_back(d);
        counters.push_back(platforms::IDLE_DURATION.load());
      },
      [&]() -> std::shared_ptr<desktop::IdleReader> { return reader; }, tell, clock);
  // Past the limit it looks every 250 ms for the user coming back; 305 is not a return.
  std::vector<std::chrono::milliseconds> expected(5, std::chrono::seconds(5));
  expected.insert(expected.end(), 2, std::chrono::milliseconds(250));
  EXPECT_EQ(sleeps, expected);
  EXPECT_EQ(counters, (std::vector<uint64_t>{0, 0, 8, 13, 295, 300, 300}));
  EXPECT_EQ(sink->idle_payloads(), (std::vector<bool>{false, true}));
  // The monitor is gone: a count left above 299 would pause tracking for the rest of the run, and
  // a tracker told the user is away would never count again.
  EXPECT_EQ(platforms::IDLE_DURATION.load(), 0u);
  EXPECT_EQ(told, (std::vector<std::string>{"active since 11:59:56", "idle since 11:54:59", "active since 12:00:00"}));
}

TEST_F(IdleMonitor, AwayItSeesTheFirstInputBackWithinAQuarterSecond) {
  // Away (count 400); the user comes back 3.2 s into the next 5 s and keeps working. A pass every
  // 5 s would report the latest input, up to 5 s after the first one.
  platforms::IDLE_DURATION.store(400);
  local_time::Instant t = noon.instant;
  const local_time::Instant back = t + std::chrono::milliseconds(3'200);
  std::vector<std::chrono::milliseconds> sleeps;
  struct Follow : desktop::IdleReader {
    local_time::Instant* t;
    local_time::Instant back;
    uint64_t idle_nanoseconds() override {
      if (*t >= back + std::chrono::seconds(6)) throw desktop::Error("stopped by the test");
      if (*t < back) return static_cast<uint64_t>((std::chrono::seconds(400) + (*t - noon(*t))).count());
      return static_cast<uint64_t>(((*t - back) % std::chrono::milliseconds(100)).count());  // typing on
    }
    static local_time::Instant noon(local_time::Instant) {
      return local_time::parse_rfc3339("2024-05-01T12:00:00Z")->instant;
    }
  };
  auto reader = std::make_shared<Follow>();
  reader->t = &t;
  reader->back = back;
  tracker::monitor_idle_time(
      app,
      [&](std::chrono::milliseconds d) {
        sleeps.push_back(d);
        t += d;
      },
      [&]() -> std::shared_ptr<desktop::IdleReader> { return reader; }, tell, [&] { return local_time::to_local(t); });
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), "active since 12:00:03");
  // The first input, not the latest one at the next 5 s pass (12:00:05). 13 polls of 250 ms
  // reach 3.25 s; then passes come every 5 s again.
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(250)), 13);
  EXPECT_EQ(sleeps.at(13), std::chrono::seconds(5));
}

TEST_F(IdleMonitor, EndsQuietlyWithoutAReader) {
  platforms::IDLE_DURATION.store(400);
  int passes = 0;
  tracker::monitor_idle_time(
      app, [&](std::chrono::milliseconds) { ++passes; }, [] { return nullptr; }, tell, clock);
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(sink->events.empty());
  EXPECT_EQ(platforms::IDLE_DURATION.load(), 0u);
}

TEST_F(IdleMonitor, AFailedEmissionPanicsAndStillResetsTheCounter) {
  ostrel::set_panic_hook([](const PanicInfo&) {});
  sink->fail = true;
  auto reader = std::make_shared<ScriptedIdle>(std::deque<uint64_t>{200, 400});
  EXPECT_THROW(tracker::monitor_idle_time(
                   app, [](std::chrono::milliseconds) {}, [&] { return reader; }, tell, clock),
               Panic);
  EXPECT_EQ(platforms::IDLE_DURATION.load(), 0u);
  ostrel::set_panic_hook({});
}

}  // namespace
