#include "shell/headless/refusal_drain.hpp"

#include <fcntl.h>
#include <microhttpd.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

#include "shell/headless/workers.hpp"

namespace ostrel::shell {
namespace {

using Clock = std::chrono::steady_clock;

// A refused request's connection reads and drops what the client still sends, so that the client
// gets to read the refusal (closing with unread bytes would reset the connection), up to this much.
constexpr size_t kDrainBytes = 64 * 1024 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(2);

void drain(int fd) {
  auto until = Clock::now() + kDrainTime;
  size_t drained = 0;
  char buf[16 * 1024];
  while (drained < kDrainBytes) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    drained += static_cast<size_t>(n);
  }
}

}  // namespace

void drain_later(MHD_Connection* connection, Workers& workers) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  int fd = ::fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  // The answer is out whole: the client sees its end now, not after the drain.
  ::shutdown(fd, SHUT_WR);
  workers.submit([fd] {
    drain(fd);
    ::close(fd);
  });
}

}  // namespace ostrel::shell
