#include "notification/notification.hpp"

namespace ostrel::notification {

Channel<Notification>& CHANNEL() {
  // Made once (thread-safe) and never destroyed: the detached observer thread may still send while
  // the process ends, so the channel must outlive the static objects destroyed at exit.
  static auto* channel = new Channel<Notification>;
  return *channel;
}

}  // namespace ostrel::notification
