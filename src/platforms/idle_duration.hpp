#pragma once
// Seconds the user has been idle, as counted by the idle monitor. The monitor is the only writer
// (one atomic add or one swap to 0 per pass); the tracker loads it once per window message.
#include <atomic>
#include <cstdint>

namespace ostrel::platforms {

extern std::atomic<uint64_t> IDLE_DURATION;

// Above this many idle seconds the tracker records no spans and the monitor reports idleness.
inline constexpr uint64_t kIdleLimitSeconds = 299;

}  // namespace ostrel::platforms
