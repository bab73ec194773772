#pragma once
// Locks of the shared state. `Mutex<T>` and `RwLock<T>` own the value they guard, so it can only be
// reached through a guard. `Mutex` records its owning thread: the panic recorder asks
// `held_by_this_thread()` and never waits for a lock its own thread holds (that would deadlock).
// A holder that ends by an exception releases the lock through RAII, and the lock stays usable.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

namespace ostrel {

template <class T>
class Mutex {
 public:
  class Guard {
   public:
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() { unlock(); }
    T& operator*() const { return m_->value_; }
    T* operator->() const { return &m_->value_; }
    // Releases the lock before the guard goes out of scope.
    void unlock() {
      if (m_) {
        m_->owner_.store(std::thread::id(), std::memory_order_release);
        m_->mutex_.unlock();
        m_ = nullptr;
      }
    }

   private:
    friend class Mutex;
    explicit Guard(Mutex* m) : m_(m) { m_->owner_.store(std::this_thread::get_id(), std::memory_order_release); }
    Mutex* m_;
  };

  Mutex() = default;
  explicit Mutex(T value) : value_(std::move(value)) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  Guard lock() {
    mutex_.lock();
    return Guard(this);
  }
  std::optional<Guard> try_lock_for(std::chrono::milliseconds timeout) {
    if (!mutex_.try_lock_for(timeout)) return std::nullopt;
    return Guard(this);
  }
  bool held_by_this_thread() const { return owner_.load(std::memory_order_acquire) == std::this_thread::get_id(); }

 private:
  std::timed_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  T value_{};
};

template <class T>
class RwLock {
 public:
  class ReadGuard {
   public:
    explicit ReadGuard(const RwLock& l) : lock_(l.mutex_), value_(&l.value_) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

   private:
    std::shared_lock<std::shared_mutex> lock_;
    const T* value_;
  };
  class WriteGuard {
   public:
    explicit WriteGuard(RwLock& l) : lock_(l.mutex_), value_(&l.value_) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::shared_mutex> lock_;
    T* value_;
  };

  RwLock() = default;
  explicit RwLock(T value) : value_(std::move(value)) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  ReadGuard read() const { return ReadGuard(*this); }
  WriteGuard write() { return WriteGuard(*this); }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
};

}  // namespace ostrel
