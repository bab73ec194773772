#include "notification/notification.hpp"

namespace ostrel::notification {

Channel<Notification>& CHANNEL() {
  static Channel<Notification> channel;  // thread-safe one-time initialisation
  return channel;
}

}  // namespace ostrel::notification
