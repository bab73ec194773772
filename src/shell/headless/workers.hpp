#pragma once
// Threads for what the bridge's connection threads must not wait for: handlers that may wait,
// event streams' sources, drains. A worker is started whenever none is idle (every job belongs
// to a connection, and their number is capped); up to 16 stay waiting for the next job, without
// a timeout, so an idle bridge has no thread that wakes.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ostrel::shell {

class Workers {
 public:
  void submit(std::function<void()> job);
  // Waits until every job has ended and every worker is gone.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_, gone_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0, running_ = 0;
  bool stopping_ = false;
};

}  // namespace ostrel::shell
