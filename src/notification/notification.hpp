#pragma once
// The tracker's input: window snapshots, sleep and wake, the idle monitor's word on the user being
// away or back, and the last word at exit, on one process-wide channel.
#include <future>
#include <memory>
#include <variant>

#include "base/channel.hpp"
#include "base/local_time.hpp"
#include "notification/window.hpp"

namespace ostrel::notification {

struct Sleep {};
struct Wake {};
// The user has been away for longer than the idle limit; the last input was at `last_input`.
struct IdleSince {
  local_time::DateTime last_input;
};
// The idle monitor saw input at `since`: the latest input of a pass while the user works, the first
// one back after an `IdleSince`.
struct ActiveSince {
  local_time::DateTime since;
};
// The process is ending at `at`: the running span is recorded up to then and nothing after it.
// `done` is set once that is over, whether the write succeeded or not.
struct Finish {
  local_time::DateTime at;
  std::shared_ptr<std::promise<void>> done;
};
using Notification = std::variant<Window, Sleep, Wake, IdleSince, ActiveSince, Finish>;

// Created on first use, lives for the whole run; exactly one consumer (the tracker loop).
Channel<Notification>& CHANNEL();

}  // namespace ostrel::notification
