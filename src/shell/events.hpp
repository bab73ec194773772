#pragma once
// Events from native code to the web user interface. `emit` may be called from any thread, also
// under the database lock: it only hands the event to each front-end's queue and returns, and the
// front-end delivers later on its own thread. Nothing is delivered while the emitter waits.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/services.hpp"

namespace ostrel::shell {

struct Event {
  std::string name;
  nlohmann::json payload;  // null: no payload
};

// Event names are letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

class EventHub : public EventSink {
 public:
  // A front-end's queue. It must only enqueue: it runs on the emitting thread.
  using Queue = std::function<void(const Event&)>;

  // Throws `Error` for an invalid event name.
  void emit(const std::string& event, const nlohmann::json& payload) override;
  int64_t add_queue(Queue queue);
  void remove_queue(int64_t id);

  // Subscriptions of pages (`plugin:event|listen`). Ids are unique for the process.
  int64_t listen(const std::string& window_label, const std::string& event);
  bool unlisten(int64_t id);
  // Whether a page of the window listens to `event`.
  bool has_listener(const std::string& window_label, const std::string& event) const;
  // Drops every subscription of a window (its page was reloaded or left).
  void forget_window(const std::string& window_label);

 private:
  struct Listener {
    std::string window_label;
    std::string event;
  };
  mutable std::mutex mutex_;
  int64_t next_id_ = 1;
  std::map<int64_t, Queue> queues_;
  std::map<int64_t, Listener> listeners_;
};

}  // namespace ostrel::shell
