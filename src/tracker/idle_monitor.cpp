#include "tracker/idle_monitor.hpp"

#include <exception>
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

local_time::DateTime seconds_before(const local_time::DateTime& now, uint64_t seconds) {
  return local_time::to_local(now.instant - std::chrono::seconds(seconds));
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

void idle_pass(const shell::AppHandle& app, uint64_t idle_seconds, const local_time::DateTime& now,
               const TrackerNotifier& tell_tracker) {
  const uint64_t prev = platforms::IDLE_DURATION.load();
  const uint64_t delta = idle_seconds >= prev ? idle_seconds - prev : 0;
  const bool was_away = prev > platforms::kIdleLimitSeconds;
  if (delta < kActiveBelowSeconds) {
    // Told before the count drops, so no window the tracker handles in between finds the user
    // back while it still holds the time away as current.
    if (was_away) tell_tracker(notification::ActiveSince{seconds_before(now, idle_seconds)});
    emit_idle_detected(app, false);
    platforms::IDLE_DURATION.exchange(0);
    return;
  }
  if (!was_away && prev + delta > platforms::kIdleLimitSeconds) {
    tell_tracker(notification::IdleSince{seconds_before(now, idle_seconds)});
  }
  const uint64_t count = platforms::IDLE_DURATION.fetch_add(delta) + delta;
  if (count > platforms::kIdleLimitSeconds) emit_idle_detected(app, true);
}

void monitor_idle_time(const shell::AppHandle& app, const Sleeper& sleep, const IdleReaderSource& reader,
                       const TrackerNotifier& tell_tracker, const MonitorClock& now) {
  ResetIdleOnExit reset{tell_tracker, now};
  for (;;) {
    sleep(kIdlePassInterval);
    std::shared_ptr<desktop::IdleReader> source = reader();
    if (!source) return;  // no desktop backend: nothing to watch
    uint64_t idle_ns = 0;
    try {
      idle_ns = source->idle_nanoseconds();
    } catch (const std::exception&) {
      return;  // the system's idle time cannot be reached; the monitor ends quietly
    }
    idle_pass(app, idle_ns / 1'000'000'000, now(), tell_tracker);
  }
}

std::shared_ptr<desktop::IdleReader> installed_idle_reader() {
  std::shared_ptr<desktop::Backend> backend = desktop::current_shared();
  if (!backend) return nullptr;
  return std::shared_ptr<desktop::IdleReader>(backend, &backend->hid());
}

void monitor_idle_time(shell::AppHandle app) {
  monitor_idle_time(
      app, [](std::chrono::seconds d) { std::this_thread::sleep_for(d); }, installed_idle_reader,
      [](notification::Notification n) { notification::CHANNEL().send(std::move(n)); },
      [] { return desktop::now_local(); });
}

}  // namespace ostrel::tracker
