#pragma once
// Where the system's own code sends events for the web user interface. The shell's event hub is
// one; the tests record what reaches theirs. `emit` may be called from any thread, also under the
// database lock: it only queues the event and never waits for its delivery. It throws when the
// event cannot be queued.
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace ostrel {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `payload` null: no payload.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace ostrel
