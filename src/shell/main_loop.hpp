#pragma once
// A plain task loop for a front-end without a native event loop (headless).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrel::shell {

class MainLoop {
 public:
  // Queues a task. Any thread; never runs the task inline.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }
  // Runs tasks on the calling thread, each through `run_one`, until `quit`.
  void run(const std::function<void(const std::function<void()>&)>& run_one) {
    owner_ = std::this_thread::get_id();
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
        if (quit_) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      run_one(task);
    }
  }
  void quit() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
  }
  // Before `run`, the thread that made the loop counts as its owner.
  bool on_owner_thread() const { return std::this_thread::get_id() == owner_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace ostrel::shell
