/*
 * Takes an exclusive non-blocking flock on the data directory's instance lock file, retrying every
 * 50 ms until the deadline; the destructor closes the held descriptor.
 */
#include "main/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/own_files.hpp"

namespace ostrel::app {

InstanceLock InstanceLock::acquire(const std::filesystem::path& data_dir, std::chrono::milliseconds wait) {
  auto file = data_dir / own_files::kInstanceLock;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // A missing data directory yields an unlocked instance with fd -1, so held() reports false.
    if (errno == ENOENT) return InstanceLock(-1);
    throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
  }
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd);
    // EWOULDBLOCK and EINTR are retried; any other error saves errno before closing, since close
    // may overwrite it.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(err));
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(fd);
  throw AlreadyRunning("Ostrel is already running for the data directory " + data_dir.string());
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ostrel::app
