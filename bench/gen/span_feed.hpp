#pragma once
// Feeds the tracker with everyday windows, one recorded span per call, on a clock that moves a
// few seconds each time; the seed keyword catalogue is the matcher. Shared by the tracker benches.
#include <memory>

#include "base/local_time.hpp"
#include "base/sqlite.hpp"
#include "shell/app_handle.hpp"
#include "state/app_state.hpp"
#include "tracker/tracker.hpp"

namespace ostrel::bench {

class SpanFeed {
 public:
  explicit SpanFeed(sqlite::Connection conn);
  // Makes the next sample window current, which closes and records the span before it.
  void next();
  AppState& state() { return *state_; }

 private:
  std::shared_ptr<AppState> state_;
  shell::AppHandle app_;
  local_time::Instant at_;
  tracker::Clock now_;
  tracker::TrackerState tracker_;
  size_t i_ = 0;
};

// How many different sample windows there are; `sample_window(i)` repeats after that.
inline constexpr size_t kSampleWindows = 10;

// One sample window as the observer would report it (texts only).
tracker::Window sample_window(size_t i);

}  // namespace ostrel::bench
