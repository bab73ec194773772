#pragma once
#include <cstdint>

namespace ostrel::desktop {

// Time since the last user input event, in nanoseconds. Throws `Error` (desktop.hpp) when the
// system's idle time cannot be reached at all (the idle monitor then ends). Any thread.
class IdleReader {
 public:
  virtual ~IdleReader() = default;
  virtual uint64_t idle_nanoseconds() = 0;
};

}  // namespace ostrel::desktop
