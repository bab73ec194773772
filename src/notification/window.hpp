#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/local_time.hpp"

namespace ostrel::notification {

// Which desktop window a snapshot shows: the owning process and the desktop's own window id.
// Two windows with the same title are still two windows. The default names no window.
struct WindowSource {
  int64_t pid = -1;
  uint64_t window = 0;
  bool operator==(const WindowSource&) const = default;
};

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
  WindowSource source;
  // The monotonic readings taken with `date_from` and `date_to`: a span's length is measured on
  // them, so a jump of the wall clock cannot stretch or drop it.
  local_time::Monotonic steady_from{};
  local_time::Monotonic steady_to{};
  // How long before the snapshot the user's last input was, when the desktop could tell.
  std::optional<std::chrono::nanoseconds> since_input;

  // A snapshot of nothing that can be seen (no display, no active window, the active window gone,
  // the display lost): no window, no application name (absent or empty) and no title. It ends
  // the running span and is never booked itself. A window without name and title is still a
  // window: it carries its `source`.
  bool is_placeholder() const {
    return source == WindowSource{} && (!executable_name || executable_name->empty()) && !title;
  }
};

}  // namespace ostrel::notification
