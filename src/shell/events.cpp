/*
 * Holds two maps keyed by ids from one shared counter under one mutex: front-end queues, which
 * receive every emitted event, and page subscriptions, which record the windows listening to each
 * event name. `emit` validates the name, copies the queues under the lock and calls them after
 * releasing it, so a queue that adds or removes queues does not block on the lock.
 */
#include "shell/events.hpp"

#include <algorithm>
#include <cctype>

namespace ostrel::shell {

bool valid_event_name(std::string_view name) {
  // An empty name is rejected; "tray:menu/open_1" passes, while "a b" fails on its space.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    // The cast keeps `std::isalnum` defined for bytes above 127, which are negative as plain
    // `char`.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload) {
  if (!valid_event_name(event)) throw Error("invalid event name: " + event);
  // Copying the queues lets them run without the lock held.
  std::vector<Queue> queues;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, q] : queues_) queues.push_back(q);
  }
  Event e{event, payload};
  // Queues run in ascending id order, which is the order they were added.
  for (auto& q : queues) q(e);
}

int64_t EventHub::add_queue(Queue queue) {
  std::lock_guard lock(mutex_);
  // Queue and listener ids come from one counter starting at 1, so no id is 0 or negative and no
  // two ids are the same.
  int64_t id = next_id_++;
  queues_[id] = std::move(queue);
  return id;
}

void EventHub::remove_queue(int64_t id) {
  std::lock_guard lock(mutex_);
  queues_.erase(id);
}

int64_t EventHub::listen(const std::string& window_label, const std::string& event) {
  if (!valid_event_name(event)) throw Error("invalid event name: " + event);
  std::lock_guard lock(mutex_);
  int64_t id = next_id_++;
  listeners_[id] = {window_label, event};
  return id;
}

bool EventHub::unlisten(int64_t id) {
  std::lock_guard lock(mutex_);
  // False for an id never given out or already removed.
  return listeners_.erase(id) > 0;
}

bool EventHub::has_listener(const std::string& window_label, const std::string& event) const {
  std::lock_guard lock(mutex_);
  return std::any_of(listeners_.begin(), listeners_.end(), [&](const auto& kv) {
    return kv.second.window_label == window_label && kv.second.event == event;
  });
}

void EventHub::forget_window(const std::string& window_label) {
  std::lock_guard lock(mutex_);
  // Only subscriptions are dropped; queues stay.
  std::erase_if(listeners_, [&](const auto& kv) { return kv.second.window_label == window_label; });
}

}  // namespace ostrel::shell
