#pragma once
// The tracker's input: window snapshots, sleep and wake, on one process-wide channel.
#include <variant>

#include "base/channel.hpp"
#include "tracker/window.hpp"

namespace ostrel::notification {

struct Sleep {};
struct Wake {};
using Notification = std::variant<tracker::Window, Sleep, Wake>;

// Created on first use, lives for the whole run; exactly one consumer (the tracker loop).
Channel<Notification>& CHANNEL();

}  // namespace ostrel::notification
