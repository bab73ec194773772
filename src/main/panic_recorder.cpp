/*
 * Stores a panic report as a row of the panics table when the database lock can be had, and
 * otherwise writes the report to standard error with the reason it was not stored.
 * install_panic_recorder wraps record_panic in the panic hook, capturing the app handle by value
 * for later panics.
 */
#include "main/panic_recorder.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "state/app_state.hpp"

namespace ostrel::app {
namespace {

void report_to_stderr(const PanicInfo& info, const std::string& reason) {
  // The reason follows the report in parentheses, marking that no row was written.
  std::string text = "thread " + panic_report_text(info) + "\n(crash record not stored: " + reason + ")\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void record_panic(const shell::AppHandle& app, const PanicInfo& info, std::chrono::milliseconds max_wait) {
  try {
    AppState& state = app.state<AppState>();
    const std::string version = app.package_info().version;
    // A statement or transaction of this very thread was under way: waiting would deadlock, and
    // writing would land inside that thread's unfinished work.
    if (state.db.held_by_this_thread()) {
      report_to_stderr(info, "the panicking thread holds the database lock");
      return;
    }
    // Empty after max_wait; a thread that keeps the lock delays the fallback by at most that long.
    auto db = state.db.try_lock_for(max_wait);
    if (!db) {
      report_to_stderr(info, "the database stayed locked");
      return;
    }
    auto st = (*db)->prepare("INSERT INTO panics (text, version) VALUES(?1, ?2);");
    st.bind_all(panic_report_text(info), version);
    st.run();
  } catch (const std::exception& e) {
    report_to_stderr(info, e.what());
  } catch (...) {
    report_to_stderr(info, "unknown error");
  }
}

void install_panic_recorder(shell::AppHandle app, std::chrono::milliseconds max_wait) {
  set_panic_hook([app = std::move(app), max_wait](const PanicInfo& info) { record_panic(app, info, max_wait); });
}

}  // namespace ostrel::app
