#pragma once
// The clocks the observer stamps snapshots with: the local wall clock and the monotonic clock
// that spans are measured on. The scripted backend replaces both with fake ones.
#include "base/local_time.hpp"

namespace ostrel::desktop {

class Clock {
 public:
  virtual ~Clock() = default;
  local_time::DateTime now_local() { return do_now_local(); }
  local_time::Monotonic now_monotonic() { return do_now_monotonic(); }

 protected:
  virtual local_time::DateTime do_now_local() = 0;
  virtual local_time::Monotonic do_now_monotonic() { return local_time::now_monotonic(); }
};

// The system's clocks in the process's zone.
Clock& system_clock();

}  // namespace ostrel::desktop
