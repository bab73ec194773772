#include "shell/headless/stream_answer.hpp"

#include <poll.h>

#include <algorithm>

namespace ostrel::shell {
namespace {

constexpr size_t kStreamBlock = 16 * 1024;
// What a stream's source may have ready beyond what the library is sending.
constexpr size_t kStreamBacklog = 64 * 1024;

bool hung_up(int fd) {
  pollfd p{fd, static_cast<short>(POLLRDHUP), 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL));
}

// On the library's thread: what is ready, or the connection suspended until there is some.
ssize_t pull(void* cls, uint64_t, char* buf, size_t max) {
  auto& s = **static_cast<std::shared_ptr<Streaming>*>(cls);
  if (s.at == s.pending.size()) {
    std::lock_guard lock(s.suspensions->mutex);
    if (s.ready.empty()) {
      if (s.failed) return MHD_CONTENT_READER_END_WITH_ERROR;
      if (s.over) return MHD_CONTENT_READER_END_OF_STREAM;
      // Quiet between events is no idle client: the library's timeout counts only the writes
      // (setting it anew from zero starts it over).
      MHD_set_connection_option(s.connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
      if (!s.suspensions->suspend(s.connection)) return MHD_CONTENT_READER_END_WITH_ERROR;
      s.suspended = true;
      return 0;
    }
    s.pending.clear();
    s.pending.swap(s.ready);
    s.taken.notify_one();
    s.at = 0;
  }
  MHD_set_connection_option(s.connection, MHD_CONNECTION_OPTION_TIMEOUT, s.write_seconds);
  size_t n = std::min(max, s.pending.size() - s.at);
  std::copy_n(s.pending.data() + s.at, n, buf);
  s.at += n;
  return static_cast<ssize_t>(n);
}

void stream_over(void* cls) {
  auto* held = static_cast<std::shared_ptr<Streaming>*>(cls);
  {
    std::lock_guard lock((*held)->suspensions->mutex);
    (*held)->closed = true;
    (*held)->taken.notify_one();
  }
  delete held;
}

}  // namespace

MHD_Response* stream_response(const std::shared_ptr<Streaming>& s) {
  auto* held = new std::shared_ptr<Streaming>(s);
  MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &pull, held, &stream_over);
  if (!r) delete held;
  return r;
}

void produce(Streaming& s) {
  for (;;) {
    std::string out;
    bool more = true, failed = false;
    try {
      more = s.source(out);
    } catch (...) {
      failed = true;
    }
    std::unique_lock lock(s.suspensions->mutex);
    if (s.closed) break;
    // A client that hung up ends its stream without waiting for an event to fail on.
    if (out.empty() && more && !failed) failed = hung_up(s.fd);
    s.ready += out;
    s.over = !more;
    s.failed = failed;
    bool done = s.over || s.failed;
    if (s.suspended && (done || !s.ready.empty())) {
      s.suspended = false;
      s.suspensions->resume(s.connection);
    }
    if (done) break;
    // A client that reads slowly holds back the source, not a growing backlog.
    s.taken.wait(lock, [&s] { return s.closed || s.ready.size() < kStreamBacklog; });
    if (s.closed) break;
  }
  if (s.ended) s.ended();
}

}  // namespace ostrel::shell
