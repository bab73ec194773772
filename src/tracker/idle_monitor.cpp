#include "tracker/idle_monitor.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "base/panic.hpp"
#include "platforms/idle_duration.hpp"

namespace ostrel::tracker {
namespace {

void emit_idle_detected(const shell::AppHandle& app, bool idle) {
  try {
    app.emit("idleDetected", idle);
  } catch (const std::exception& e) {
    panic(std::string("failed to emit idleDetected: ") + e.what());
  }
}

// Puts the counter back to 0 however the monitor ends, so the tracker never stays paused on the
// last count of a monitor that is gone; a tracker told the user is away counts again from here.
struct ResetIdleOnExit {
  const TrackerNotifier& tell_tracker;
  const MonitorClock& now;
  ~ResetIdleOnExit() {
    if (platforms::IDLE_DURATION.load() > platforms::kIdleLimitSeconds) {
      try {
        tell_tracker(notification::ActiveSince{now()});
      } catch (...) {
      }
    }
    platforms::IDLE_DURATION.store(0);
  }
};

}  // namespace

void idle_pass(const shell::AppHandle& app, std::chrono::nanoseconds idle, const local_time::DateTime& now,
               const TrackerNotifier& tell_tracker) {
  const auto idle_seconds = static_cast<uint64_t>(std::max<int64_t>(idle / std::chrono::seconds(1), 0));
  const uint64_t prev = platforms::IDLE_DURATION.load();
  const uint64_t delta = idle_seconds >= prev ? idle_seconds - prev : 0;
  const bool was_away = prev > platforms::kIdleLimitSeconds;
  const local_time::DateTime last_input = local_time::to_local(now.instant - idle);
  if (delta < kActiveBelowSeconds) {
    // Told before the count drops, so no window the tracker handles in between finds the user
    // back while it still holds the time away as current. Told at every such pass: the tracker
    // books the spans it held back once input came after their end.
    tell_tracker(notification::ActiveSince{last_input});
    emit_idle_detected(app, false);
    platforms::IDLE_DURATION.exchange(0);
    return;
  }
  if (!was_away && prev + delta > platforms::kIdleLimitSeconds) {
    tell_tracker(notification::IdleSince{last_input});
  }
  const uint64_t count = platforms::IDLE_DURATION.fetch_add(delta) + delta;
  if (count > platforms::kIdleLimitSeconds) emit_idle_detected(app, true);
}

void idle_pass(const shell::AppHandle& app, uint64_t idle_seconds, const local_time::DateTime& now,
               const TrackerNotifier& tell_tracker) {
  idle_pass(app, std::chrono::seconds(idle_seconds), now, tell_tracker);
}

namespace {

// The system's idle time, or nothing when there is no reader or it fails.
std::optional<uint64_t> read_idle(const IdleReaderSource& reader) {
  std::shared_ptr<desktop::IdleReader> source = reader();
  if (!source) return std::nullopt;  // no desktop backend: nothing to watch
  try {
    return source->idle_nanoseconds();
  } catch (const std::exception&) {
    return std::nullopt;  // the system's idle time cannot be reached
  }
}

// Sleeps until the next pass and reads the idle time for it. While the user is away it looks
// every `kAwayPollInterval`, and a reading below the one before (input came) is the pass at once,
// so the tracker learns of the first input within that step instead of up to 5 s later.
std::optional<uint64_t> wait_for_pass(const Sleeper& sleep, const IdleReaderSource& reader) {
  if (platforms::IDLE_DURATION.load() <= platforms::kIdleLimitSeconds) {
    sleep(kIdlePassInterval);
    return read_idle(reader);
  }
  uint64_t before = platforms::IDLE_DURATION.load() * 1'000'000'000u;
  for (auto waited = std::chrono::milliseconds(0); waited < kIdlePassInterval; waited += kAwayPollInterval) {
    sleep(kAwayPollInterval);
    auto idle = read_idle(reader);
    if (!idle || *idle < before) return idle;
    before = *idle;
  }
  return before;
}

}  // namespace

void monitor_idle_time(const shell::AppHandle& app, const Sleeper& sleep, const IdleReaderSource& reader,
                       const TrackerNotifier& tell_tracker, const MonitorClock& now) {
  ResetIdleOnExit reset{tell_tracker, now};
  for (;;) {
    auto idle_ns = wait_for_pass(sleep, reader);
    if (!idle_ns) return;  // no reader, or it failed: the monitor ends quietly
    idle_pass(app, std::chrono::nanoseconds(*idle_ns), now(), tell_tracker);
  }
}

std::shared_ptr<desktop::IdleReader> installed_idle_reader() {
  std::shared_ptr<desktop::Backend> backend = desktop::current_shared();
  if (!backend) return nullptr;
  return std::shared_ptr<desktop::IdleReader>(backend, &backend->hid());
}

void monitor_idle_time(shell::AppHandle app) {
  monitor_idle_time(
      app, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }, installed_idle_reader,
      [](notification::Notification n) { notification::CHANNEL().send(std::move(n)); },
      [] { return desktop::now_local(); });
}

}  // namespace ostrel::tracker
