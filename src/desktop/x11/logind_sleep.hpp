#pragma once
// Sleep and wake from logind's "PrepareForSleep" signal (true before sleep, false after wake)
// on a D-Bus bus, watched on a thread of its own with its own main context. Only the signal of
// the client that owns "org.freedesktop.login1" counts; any other sender's is ignored.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::desktop::x11 {

class LogindSleepWatcher {
 public:
  // `sleeping` is true before the machine sleeps and false once it has woken.
  using Handler = std::function<void(bool sleeping)>;

  // Watches the system bus, or the bus at `bus_address` (tests use a private bus). Nothing
  // when no bus answers: sleep and wake then go unreported.
  static std::unique_ptr<LogindSleepWatcher> start(Handler handler, std::optional<std::string> bus_address = {});
  ~LogindSleepWatcher();

  struct Impl;

 private:
  explicit LogindSleepWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::desktop::x11
