/*
 * Serves and asks a running instance over a Unix stream socket in the data directory, one
 * newline-ended line each way. listen removes any old socket file, binds, sets the file to mode
 * 0600 and makes a wake pipe. serve starts a thread that runs Shared::loop, which accepts one
 * connection at a time and answers it inline after checking the peer's uid. stop sets the shared
 * flag, removes the file and writes a byte to the pipe so the blocked poll returns. ask_instance
 * is the client side: it retries connecting, checks the server's uid, sends the request and parses
 * the "ok "/"error " reply.
 */
#include "main/instance_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace ostrel::app {
namespace {

using Clock = std::chrono::steady_clock;

// A request may hold up to 64 bytes before its newline; 65 bytes without a newline are refused as
// too long.
constexpr size_t kMaxRequest = 64;
// Also the client's read limit for an answer line, which encode stays under by truncating the
// text.
constexpr size_t kMaxAnswer = 4096;
// One deadline for the whole request line, counted from when reading starts, not from each recv.
constexpr std::chrono::milliseconds kRequestWait{2000};

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// A descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // Swapping puts the old descriptor into the source, which closes it when destroyed; assigning
  // from a temporary therefore closes the previous descriptor at the end of that statement.
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// The socket's address. A path too long for `sun_path` is reached through the directory's
// descriptor (/proc/self/fd/N/instance.sock), kept open while the address is used.
struct SocketAddress {
  sockaddr_un addr{};
  // Keeps the directory open so the /proc path stays valid while this object lives; callers keep
  // it in scope across bind or connect.
  Fd dir;

  explicit SocketAddress(const std::filesystem::path& dir_path) {
    addr.sun_family = AF_UNIX;
    std::string path = (dir_path / kInstanceSocketName).string();
    // The copy below also needs room for the terminating NUL, so a path exactly as long as the
    // field already takes the /proc route.
    if (path.size() >= sizeof addr.sun_path) {
      dir = Fd(::open(dir_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (dir.get() < 0) throw std::runtime_error(errno_text("cannot open " + dir_path.string()));
      path = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + kInstanceSocketName;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
  socklen_t size() const { return sizeof addr; }
};

// Empty when getsockopt fails or returns a short struct; both callers treat that like a foreign
// uid.
std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  return cred.uid;
}

// Reads until a newline, at most `limit` bytes, until `deadline`. The line without its newline;
// nothing on timeout, end of stream or a line too long (then `too_long` is set).
std::optional<std::string> read_line(int fd, size_t limit, Clock::time_point deadline, bool& too_long) {
  std::string got;
  for (;;) {
    // Recomputed after every wake-up or EINTR, so all polls together share the single deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[256];
    // Asks for at most one byte past the limit: with limit 64, the first recv takes at most 65
    // bytes, and 65 bytes without a newline trip the check below. Because got.size() stays at or
    // below the limit here, the size asked for is at least one.
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, limit + 1 - got.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got.append(buf, static_cast<size_t>(n));
    // Bytes after the first newline are dropped.
    if (auto nl = got.find('\n'); nl != std::string::npos) return got.substr(0, nl);
    if (got.size() > limit) {
      too_long = true;
      return std::nullopt;
    }
  }
}

void send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE; a short write
    // resumes from the unsent rest.
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// One line on the wire: "ok TEXT" or "error TEXT", the text without line breaks.
std::string encode(const InstanceAnswer& a) {
  // Truncating to 4080 bytes keeps the longest line, "error " plus text plus newline, at 4087
  // bytes, inside the reader's 4096-byte limit.
  std::string text = a.text.substr(0, kMaxAnswer - 16);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return std::string(a.ok ? "ok " : "error ") + text + "\n";
}

}  // namespace

// The InstanceSocket and its serving thread both hold this through a shared_ptr.
struct InstanceSocket::Shared {
  Fd listener;
  Fd wake_read, wake_write;
  std::filesystem::path file;
  uid_t owner = 0;
  std::atomic<bool> stopping{false};

  void answer(int conn, const InstanceRequestHandler& handler) const {
    // The send timeout keeps a peer that never reads from stalling the single serving thread for
    // more than two seconds per send.
    timeval send_wait{2, 0};
    ::setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &send_wait, sizeof send_wait);
    // Checked before anything is read, so a foreign peer gets only the refusal line.
    auto uid = peer_uid(conn);
    if (!uid || *uid != owner) {
      send_all(conn, encode({false, "this instance of Ostrel answers only the user it runs as"}));
      return;
    }
    bool too_long = false;
    auto request = read_line(conn, kMaxRequest, Clock::now() + kRequestWait, too_long);
    if (!request) {
      if (too_long)
        send_all(conn, encode({false, "the request is longer than " + std::to_string(kMaxRequest) + " bytes"}));
      return;
    }
    InstanceAnswer a;
    // A throwing handler still yields one answer line, carrying the exception's text.
    try {
      a = handler(*request);
    } catch (const std::exception& e) {
      a = {false, e.what()};
    }
    send_all(conn, encode(a));
  }

  void loop(const InstanceRequestHandler& handler) const {
    while (!stopping) {
      // Index 1 is the wake pipe written by stop; any event on it ends the loop.
      pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (stopping || fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      // A failed accept is skipped and the loop polls again; conn closes when this iteration ends,
      // after the answer.
      Fd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (conn.get() >= 0) answer(conn.get(), handler);
    }
  }
};

std::unique_ptr<InstanceSocket> InstanceSocket::listen(const std::filesystem::path& dir, uid_t owner) {
  auto shared = std::make_shared<Shared>();
  shared->owner = owner;
  shared->file = dir / kInstanceSocketName;
  SocketAddress address(dir);
  // A socket file left by an instance that ended (the lock says none runs).
  if (::unlink(shared->file.c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error(errno_text("cannot remove " + shared->file.string()));
  shared->listener = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (shared->listener.get() < 0) throw std::runtime_error(errno_text("cannot make a socket"));
  if (::bind(shared->listener.get(), address.get(), address.size()) != 0)
    throw std::runtime_error(errno_text("cannot bind " + shared->file.string()));
  ::chmod(shared->file.c_str(), 0600);
  // Connections made before serve, or while one is being answered, wait in this queue.
  if (::listen(shared->listener.get(), 16) != 0)
    throw std::runtime_error(errno_text("cannot listen on " + shared->file.string()));
  // The pipe lets stop interrupt loop's unbounded poll from any thread.
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error(errno_text("cannot make a pipe"));
  shared->wake_read = Fd(wake[0]);
  shared->wake_write = Fd(wake[1]);
  return std::unique_ptr<InstanceSocket>(new InstanceSocket(std::move(shared)));
}

InstanceSocket::~InstanceSocket() {
  stop();
  // stop wakes the loop, so the join waits only for an answer in progress.
  if (thread_.joinable()) thread_.join();
}

void InstanceSocket::serve(InstanceRequestHandler handler) {
  if (thread_.joinable()) return;
  thread_ = std::thread([shared = shared_, handler = std::move(handler)] { shared->loop(handler); });
}

void InstanceSocket::stop() noexcept {
  // exchange lets only the first call unlink and write the wake byte, so the destructor can call
  // stop again after an explicit stop.
  if (shared_->stopping.exchange(true)) return;
  ::unlink(shared_->file.c_str());
  char byte = 0;
  [[maybe_unused]] auto n = ::write(shared_->wake_write.get(), &byte, 1);
}

InstanceAnswer ask_instance(const std::filesystem::path& dir, std::string_view request,
                            std::chrono::milliseconds connect_wait, std::chrono::milliseconds answer_wait) {
  SocketAddress address(dir);
  auto connect_deadline = Clock::now() + connect_wait;
  Fd conn;
  // Each attempt makes a new socket; the assignment closes the one from the failed attempt.
  for (;;) {
    conn = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (conn.get() < 0) throw InstanceUnreachable(errno_text("cannot make a socket"));
    if (::connect(conn.get(), address.get(), address.size()) == 0) break;
    // Not there yet (the instance is starting) or not listening (it is ending): try again.
    bool again = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR;
    // Other errors fail at once; retryable ones fail once connect_wait is spent, e.g. 5 s in 50 ms
    // steps is about 100 attempts.
    if (!again || Clock::now() >= connect_deadline)
      throw InstanceUnreachable(errno_text("cannot reach it through " + (dir / kInstanceSocketName).string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto uid = peer_uid(conn.get());
  // The server's check in the other direction: a socket bound by another user's process is not
  // asked.
  if (!uid || *uid != ::geteuid())
    throw InstanceUnreachable((dir / kInstanceSocketName).string() + " is held by another user");
  send_all(conn.get(), std::string(request) + "\n");
  bool too_long = false;
  auto line = read_line(conn.get(), kMaxAnswer, Clock::now() + answer_wait, too_long);
  if (!line) throw InstanceUnreachable("it did not answer");
  // rfind at position 0 tests the prefix; the rest of the line is the answer text.
  if (line->rfind("ok ", 0) == 0) return {true, line->substr(3)};
  if (line->rfind("error ", 0) == 0) return {false, line->substr(6)};
  throw InstanceUnreachable("it answered something else");
}

}  // namespace ostrel::app
