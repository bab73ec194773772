#include "desktop/workspace.hpp"

#include <vector>

namespace ostrel::desktop {

Workspace::ObserverToken Workspace::add_observer(WorkspaceNotification name, std::function<void()> handler,
                                                 bool call_now) {
  if (!handler) return 0;
  // Held through the first call, so that no delivery of the backend runs beside it.
  std::lock_guard delivery(delivery_mutex_);
  ObserverToken token = 0;
  {
    std::lock_guard lock(mutex_);
    token = next_token_++;
    observers_.emplace(token, std::make_pair(name, handler));
  }
  if (call_now) handler();
  return token;
}

void Workspace::remove_observer(ObserverToken token) {
  std::lock_guard delivery(delivery_mutex_);
  std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void Workspace::post(WorkspaceNotification name) {
  std::lock_guard delivery(delivery_mutex_);
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, entry] : observers_)
      if (entry.first == name) handlers.push_back(entry.second);
  }
  for (auto& h : handlers) h();
}

}  // namespace ostrel::desktop
