#pragma once
// The crash recorder: once installed, every panic on any thread is stored as a row of `panics`
// (report text and application version) through the shared connection.
#include <chrono>

#include "base/panic.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::app {

// How long the recorder waits for another thread to release the database lock.
inline constexpr std::chrono::milliseconds kPanicRecorderWait{5000};

// Stores one crash record. It never waits for a lock the panicking thread itself holds, waits at
// most `max_wait` for another holder, and never throws; whenever the record cannot be stored the
// report goes to standard error instead, so no crash is lost without a trace.
void record_panic(const shell::AppHandle& app, const PanicInfo& info,
                  std::chrono::milliseconds max_wait = kPanicRecorderWait);

// Installs `record_panic` as the process's panic hook, in place of the report on standard error.
void install_panic_recorder(shell::AppHandle app, std::chrono::milliseconds max_wait = kPanicRecorderWait);

}  // namespace ostrel::app
