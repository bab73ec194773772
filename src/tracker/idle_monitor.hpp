#pragma once
// The idle monitor: every 5 s, adds the user's new idleness to `platforms::IDLE_DURATION`, or
// resets it when the user came back, and tells the web user interface with "idleDetected".
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "desktop/desktop.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::tracker {

inline constexpr std::chrono::seconds kIdlePassInterval{5};
// Less new idleness than this in one pass means the user was active.
inline constexpr uint64_t kActiveBelowSeconds = 5;

using Sleeper = std::function<void(std::chrono::seconds)>;
// The idle-time reader to use for the next pass, or nullptr when there is none. Shared, so a
// backend replaced meanwhile stays alive until the reading is done.
using IdleReaderSource = std::function<std::shared_ptr<desktop::IdleReader>()>;

// The HID reader of the installed desktop backend, or nullptr when none is installed.
std::shared_ptr<desktop::IdleReader> installed_idle_reader();

// One pass given the system's idle time in whole seconds. Emission failures panic.
void idle_pass(const shell::AppHandle& app, uint64_t idle_seconds);

// The thread body over the installed desktop backend's reader, sleeping 5 s between passes.
void monitor_idle_time(shell::AppHandle app);

// The same with an injected sleeper and reader. Returns when there is no reader or it fails; on
// any end the counter goes back to 0, so a monitor that stopped never leaves tracking paused.
void monitor_idle_time(const shell::AppHandle& app, const Sleeper& sleep, const IdleReaderSource& reader);

}  // namespace ostrel::tracker
