#pragma once
// The local clock the observer stamps snapshots with; the scripted backend replaces it.
#include "base/local_time.hpp"

namespace ostrel::desktop {

class Clock {
 public:
  virtual ~Clock() = default;
  local_time::DateTime now_local() { return do_now_local(); }

 protected:
  virtual local_time::DateTime do_now_local() = 0;
};

// The system's clock in the process's zone.
Clock& system_clock();

}  // namespace ostrel::desktop
