#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/local_time.hpp"

namespace ostrel::notification {

// One observed window, as the observer sends it on the channel; inside the tracker, the span
// that is running.
struct Window {
  std::optional<std::string> title;
  std::optional<std::string> url;
  std::optional<std::string> executable_name;
  std::optional<std::string> bundle_identifier;
  local_time::DateTime date_from;
  local_time::DateTime date_to;
  int64_t seconds = 0;
};

}  // namespace ostrel::notification
