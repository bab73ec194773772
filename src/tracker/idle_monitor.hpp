#pragma once
// The idle monitor: every 5 s, adds the user's new idleness to `platforms::IDLE_DURATION`, or
// resets it when the user came back, and tells the web user interface with "idleDetected". When
// the count passes the limit it tells the tracker when the last input was, and when the user comes
// back after that, since when input is back, so the time away is never booked.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "desktop/desktop.hpp"
#include "notification/notification.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::tracker {

inline constexpr std::chrono::milliseconds kIdlePassInterval{5000};
// While the user is away the monitor looks this often for the first input back.
inline constexpr std::chrono::milliseconds kAwayPollInterval{250};
// Less new idleness than this in one pass means the user was active.
inline constexpr uint64_t kActiveBelowSeconds = 5;

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// The idle-time reader to use for the next pass, or nullptr when there is none. Shared, so a
// backend replaced meanwhile stays alive until the reading is done.
using IdleReaderSource = std::function<std::shared_ptr<desktop::IdleReader>()>;

// Where the monitor's word for the tracker goes: the tracker's channel in the program.
using TrackerNotifier = std::function<void(notification::Notification)>;
// The local clock the monitor dates that word with.
using MonitorClock = std::function<local_time::DateTime()>;

// The HID reader of the installed desktop backend, or nullptr when none is installed.
std::shared_ptr<desktop::IdleReader> installed_idle_reader();

// One pass given the system's idle time, at the instant `now`; the count goes in whole seconds.
// Emission failures panic. The tracker hears `IdleSince` with the last input when the count
// passes the limit, and `ActiveSince` with the last input (before the count goes back to 0) at
// every pass that finds the user active.
void idle_pass(const shell::AppHandle& app, std::chrono::nanoseconds idle, const local_time::DateTime& now,
               const TrackerNotifier& tell_tracker);
void idle_pass(const shell::AppHandle& app, uint64_t idle_seconds, const local_time::DateTime& now,
               const TrackerNotifier& tell_tracker);

// The thread body over the installed desktop backend's reader, sleeping 5 s between passes;
// while the user is away it looks for input every 250 ms and passes as soon as it sees some.
void monitor_idle_time(shell::AppHandle app);

// The same with an injected sleeper, reader, tracker and clock. Returns when there is no reader or
// it fails; on any end the counter goes back to 0 (and a tracker told the user is away hears that
// input is back), so a monitor that stopped never leaves tracking paused.
void monitor_idle_time(const shell::AppHandle& app, const Sleeper& sleep, const IdleReaderSource& reader,
                       const TrackerNotifier& tell_tracker, const MonitorClock& now);

}  // namespace ostrel::tracker
