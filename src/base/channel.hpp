/*
 * A single mutex guards the deque. Senders push at the back and wake one waiting receiver; each
 * receive takes from the front, so values leave in send order.
 */
#pragma once
// Unbounded multi-producer FIFO channel. `send` never blocks; `receive` blocks until a value is there.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace ostrel {

template <class T>
class Channel {
 public:
  void send(T value) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(value));
    }
    // The notify comes after the lock is released, so the woken receiver need not block again on
    // the mutex.
    cv_.notify_one();
  }
  T receive() {
    std::unique_lock lock(mutex_);
    // The predicate is checked again after each wake-up, so a spurious wake-up cannot pop from an
    // empty queue.
    cv_.wait(lock, [&] { return !queue_.empty(); });
    T v = std::move(queue_.front());
    queue_.pop_front();
    return v;
  }
  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    T v = std::move(queue_.front());
    queue_.pop_front();
    return v;
  }
  template <class Rep, class Period>
  std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    // wait_for returns false only when the timeout has passed with the queue still empty.
    if (!cv_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return std::nullopt;
    T v = std::move(queue_.front());
    queue_.pop_front();
    return v;
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  // Declared mutable so that the const size() can lock it.
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<T> queue_;
};

}  // namespace ostrel
