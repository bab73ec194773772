#include "platforms/idle_duration.hpp"

namespace ostrel::platforms {

std::atomic<uint64_t> IDLE_DURATION{0};

}  // namespace ostrel::platforms
