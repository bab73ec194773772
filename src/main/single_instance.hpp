#pragma once
// One instance per data directory: two instances recording into one database would write every
// span twice and race on the totals. The lock is an flock on "instance.lock" in the directory,
// held for the life of the process and let go by the kernel when it ends, however it ends.
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace ostrel::app {

class AlreadyRunning : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InstanceLock {
 public:
  // Takes the lock, waiting up to `wait` for another holder to let go (a relaunch waits for the
  // instance that started it). Throws AlreadyRunning when it stays held; a directory that does
  // not exist gives an unlocked instance, since nothing can be recorded there either.
  static InstanceLock acquire(const std::filesystem::path& data_dir, std::chrono::milliseconds wait);
  InstanceLock(InstanceLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();
  bool held() const { return fd_ >= 0; }

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace ostrel::app
