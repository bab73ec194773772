#include "shell/headless/http_connections.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell/services.hpp"

namespace ostrel::shell {
namespace {

using Clock = std::chrono::steady_clock;

// A refused request's connection reads and drops what the client still sends, so that the client
// gets to read the refusal (closing with unread bytes would reset the connection), up to this much.
constexpr size_t kDrainBytes = 64 * 1024 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(2);

struct Connection {
  int fd = -1;
  std::string buffer;
  Clock::time_point since;     // when it began to wait: the longest-waiting one goes first at the cap
  Clock::time_point deadline;  // idle, or the current request's
  bool started = false;        // the current request's first byte is here
  bool continued = false;      // "100 Continue" was sent for the current request
  bool draining = false;       // refused: dropping input until the client is done
  size_t drained = 0;
  size_t served = 0;        // requests answered on it
  size_t request_size = 0;  // head and body of the request handed to a worker
};
using ConnectionPtr = std::shared_ptr<Connection>;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Refusal {
  int status;
  const char* reason;
  std::string text;
};

struct Head {
  size_t size = 0;  // through the blank line
  size_t body = 0;
  std::string method, target;
  std::optional<std::pair<size_t, size_t>> expect_line;  // [begin, end) of "Expect: 100-continue\r\n"
};

// Reads the request head at the start of `buffer`: nothing while it is incomplete.
std::optional<Head> read_head(std::string_view buffer, const ConnectionLimits& limits,
                              std::optional<Refusal>& refusal) {
  size_t end = buffer.find("\r\n\r\n");
  if (end == std::string_view::npos || end + 4 > limits.max_head_bytes) {
    if (buffer.size() >= limits.max_head_bytes)
      refusal = Refusal{431, "Request Header Fields Too Large", "the request head is too large"};
    return std::nullopt;
  }
  Head h;
  h.size = end + 4;
  size_t line_end = buffer.find("\r\n");
  std::string_view line = buffer.substr(0, line_end);
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) {
    refusal = Refusal{400, "Bad Request", "malformed request line"};
    return std::nullopt;
  }
  h.method = std::string(line.substr(0, sp1));
  h.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::optional<size_t> length;
  for (size_t pos = line_end + 2; pos < end + 2;) {
    size_t next = buffer.find("\r\n", pos);
    std::string_view field = buffer.substr(pos, next - pos);
    size_t colon = field.find(':');
    std::string_view name = colon == std::string_view::npos ? field : field.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : trim(field.substr(colon + 1));
    if (iequals(name, "Content-Length")) {
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos) {
        refusal = Refusal{400, "Bad Request", "malformed Content-Length"};
        return std::nullopt;
      }
      size_t n = std::stoull(std::string(value));
      if (length && *length != n) {
        refusal = Refusal{400, "Bad Request", "conflicting Content-Length headers"};
        return std::nullopt;
      }
      length = n;
    } else if (iequals(name, "Transfer-Encoding")) {
      refusal = Refusal{411, "Length Required", "a request body needs a Content-Length"};
      return std::nullopt;
    } else if (iequals(name, "Expect") && iequals(value, "100-continue")) {
      h.expect_line = std::make_pair(pos, next + 2);
    }
    pos = next + 2;
  }
  h.body = length.value_or(0);
  if (h.body > limits.max_body_bytes) {
    refusal = Refusal{413, "Payload Too Large",
                      "the request body is larger than " + std::to_string(limits.max_body_bytes) + " bytes"};
    return std::nullopt;
  }
  return h;
}

void send_now(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t k = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(k));
  }
}

// Answers from the bytes that the waiting thread read; writes go straight to the socket.
class BufferedStream : public httplib::Stream {
 public:
  BufferedStream(const Connection& c, std::chrono::milliseconds write_timeout, bool watch_hang_up)
      : fd_(c.fd),
        buffer_(c.buffer),
        end_(c.request_size),
        timeout_ms_(static_cast<int>(write_timeout.count())),
        watch_hang_up_(watch_hang_up) {}

  using httplib::Stream::write;

  bool is_readable() const override { return pos_ < end_; }
  // A stream's client that hung up is not writable: its answer ends without waiting to write.
  bool is_writable() const override {
    pollfd p{fd_, static_cast<short>(POLLOUT | (watch_hang_up_ ? POLLRDHUP : 0)), 0};
    if (::poll(&p, 1, timeout_ms_) <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return false;
    return p.revents & POLLOUT;
  }
  // Only the request handed over is read: what follows it stays for the next answer.
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, end_ - pos_);
    std::memcpy(ptr, buffer_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t k = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (k > 0) {
        done += static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, timeout_ms_) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
      }
      failed_ = true;
      return -1;
    }
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }
  bool failed() const { return failed_; }

 private:
  void address(int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    char text[INET_ADDRSTRLEN] = "";
    if (query(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET) {
      ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
      port = ntohs(a.sin_port);
    }
    ip = text;
  }

  int fd_;
  const std::string& buffer_;
  size_t end_;
  size_t pos_ = 0;
  int timeout_ms_;
  bool watch_hang_up_;
  bool failed_ = false;
};

}  // namespace

struct HttpConnections::Impl {
  ConnectionLimits limits;
  Answer answer;
  LongLived long_lived;
  int listen_fd = -1;
  int wake_fd = -1;
  std::thread thread;
  std::optional<asio::thread_pool> workers;
  std::atomic<bool> stopping{false};

  // Owned by the waiting thread.
  std::vector<ConnectionPtr> waiting;
  size_t buffered = 0;  // bytes held for unfinished requests, counted at each wake-up

  std::mutex mutex;
  std::vector<ConnectionPtr> returned;  // kept-alive connections coming back from the workers
  size_t streams = 0;
  std::condition_variable streams_done;

  Impl(ConnectionLimits l, Answer a, LongLived ll) : limits(l), answer(std::move(a)), long_lived(std::move(ll)) {}

  void wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }

  static void close_connection(Connection& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
  }

  // Makes room below the cap by closing the connection that has waited longest.
  void make_room() {
    auto live = [](const ConnectionPtr& c) { return c->fd >= 0; };
    while (static_cast<size_t>(std::count_if(waiting.begin(), waiting.end(), live)) >= limits.max_connections) {
      ConnectionPtr* oldest = nullptr;
      for (auto& c : waiting) {
        if (c->fd >= 0 && (!oldest || c->since < (*oldest)->since)) oldest = &c;
      }
      close_connection(**oldest);
    }
  }

  void wait_on(ConnectionPtr c) {
    make_room();
    waiting.push_back(c);
    if (!c->buffer.empty()) progress(*c);  // a request that came right behind the last one
  }

  void accept_all() {
    for (;;) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if ((errno == EMFILE || errno == ENFILE) && !waiting.empty()) {
          // Out of descriptors: the longest-waiting connection gives its one up.
          auto oldest = std::min_element(waiting.begin(), waiting.end(), [](auto& a, auto& b) {
            return (a->fd >= 0 ? a->since : Clock::time_point::max()) <
                   (b->fd >= 0 ? b->since : Clock::time_point::max());
          });
          close_connection(**oldest);
        }
        return;
      }
      // Answers go out in a few writes each; Nagle's algorithm would hold the later ones back
      // until the client's delayed acknowledgement of the first.
      int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      auto c = std::make_shared<Connection>();
      c->fd = fd;
      c->since = Clock::now();
      c->deadline = c->since + limits.idle_timeout;
      wait_on(std::move(c));
    }
  }

  void refuse(Connection& c, const Refusal& r) {
    std::string body = nlohmann::json(r.text).dump();
    std::string text = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nX-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'"
                       "\r\nConnection: close\r\n\r\n" +
                       body;
    send_now(c.fd, text);
    ::shutdown(c.fd, SHUT_WR);
    c.draining = true;
    c.buffer.clear();
    c.buffer.shrink_to_fit();
    c.deadline = Clock::now() + kDrainTime;
  }

  // Looks at what has arrived: refuses, waits for more, or hands a whole request over.
  void progress(Connection& c) {
    if (c.draining || c.buffer.empty()) return;
    if (!c.started) {
      c.started = true;
      c.deadline = Clock::now() + limits.request_timeout;
    }
    std::optional<Refusal> refusal;
    auto head = read_head(c.buffer, limits, refusal);
    if (refusal) return refuse(c, *refusal);
    if (!head) return;
    if (head->expect_line) {
      // The client waits for a go-ahead before it sends the body: give it here, where the body
      // is read, and drop the header so the answering side does not give it again.
      auto [from, to] = *head->expect_line;
      c.buffer.erase(from, to - from);
      head->size -= to - from;
      if (!c.continued && c.buffer.size() < head->size + head->body) send_now(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
      c.continued = true;
    }
    if (c.buffer.size() < head->size + head->body) return;
    c.request_size = head->size + head->body;
    bool stream = long_lived(head->method, head->target);
    if (stream) {
      std::lock_guard lock(mutex);
      if (streams >= limits.max_streams) {
        return refuse(c, Refusal{503, "Service Unavailable", "too many event streams are open"});
      }
      ++streams;
    }
    auto handed = std::make_shared<Connection>(std::move(c));
    c.fd = -1;
    if (stream) {
      std::thread([this, handed] {
        serve(handed, true);
        std::lock_guard lock(mutex);
        --streams;
        streams_done.notify_all();
      }).detach();
    } else {
      asio::post(*workers, [this, handed] { serve(handed, false); });
    }
  }

  void read_from(Connection& c) {
    char buf[16 * 1024];
    for (;;) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        if (c.draining) {
          c.drained += static_cast<size_t>(n);
          if (c.drained > kDrainBytes) return close_connection(c);
          continue;
        }
        if (buffered + static_cast<size_t>(n) > limits.max_buffered_bytes) {
          return refuse(c, Refusal{503, "Service Unavailable", "too many requests are being received"});
        }
        buffered += static_cast<size_t>(n);
        c.buffer.append(buf, static_cast<size_t>(n));
        if (c.buffer.size() > limits.max_head_bytes + limits.max_body_bytes) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return close_connection(c);  // closed by the client, or failed
    }
    progress(c);
    if (!c.draining && c.fd >= 0 && c.buffer.size() > limits.max_head_bytes + limits.max_body_bytes) {
      refuse(c, Refusal{413, "Payload Too Large", "the request is too large"});
    }
  }

  void serve(const ConnectionPtr& c, bool stream) {
    bool close = stream || stopping || c->served + 1 >= limits.keep_alive_requests;
    bool closed = false;
    bool failed = false;
    {
      BufferedStream s(*c, limits.write_timeout, stream);
      try {
        answer(s, close, closed);
      } catch (...) {
        closed = true;
      }
      failed = s.failed();
    }
    if (close || closed || failed || stopping) return close_connection(*c);
    c->buffer.erase(0, c->request_size);
    if (c->buffer.capacity() > 64 * 1024) c->buffer.shrink_to_fit();  // an idle connection keeps little
    c->served++;
    c->started = c->continued = false;
    c->since = Clock::now();
    c->deadline = c->since + limits.idle_timeout;
    {
      std::lock_guard lock(mutex);
      returned.push_back(c);
    }
    wake();
  }

  void run() {
    std::vector<pollfd> fds;
    while (!stopping) {
      fds.clear();
      fds.push_back({wake_fd, POLLIN, 0});
      fds.push_back({listen_fd, POLLIN, 0});
      auto now = Clock::now();
      auto next = Clock::time_point::max();
      for (auto& c : waiting) {
        fds.push_back({c->fd, POLLIN, 0});
        next = std::min(next, c->deadline);
      }
      int timeout = -1;
      if (next != Clock::time_point::max()) {
        timeout = static_cast<int>(
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
      buffered = 0;
      for (auto& c : waiting) buffered += c->buffer.size();
      size_t polled = waiting.size();
      for (size_t i = 0; i < polled; ++i) {
        if (waiting[i]->fd >= 0 && fds[i + 2].revents) read_from(*waiting[i]);
      }
      if (fds[0].revents) {
        uint64_t n;
        [[maybe_unused]] auto r = ::read(wake_fd, &n, sizeof n);
        std::vector<ConnectionPtr> back;
        {
          std::lock_guard lock(mutex);
          back.swap(returned);
        }
        for (auto& c : back) wait_on(std::move(c));
      }
      if (fds[1].revents) accept_all();
      now = Clock::now();
      for (auto& c : waiting) {
        if (c->fd >= 0 && c->deadline <= now) close_connection(*c);
      }
      std::erase_if(waiting, [](const ConnectionPtr& c) { return c->fd < 0; });
    }
  }
};

HttpConnections::HttpConnections(ConnectionLimits limits, Answer answer, LongLived long_lived)
    : impl_(std::make_unique<Impl>(limits, std::move(answer), std::move(long_lived))) {}

HttpConnections::~HttpConnections() {
  stop();
  if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
  if (impl_->wake_fd >= 0) ::close(impl_->wake_fd);
}

int HttpConnections::bind(int port) {
  Impl& i = *impl_;
  i.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (i.listen_fd < 0) throw Error(std::string("cannot open a socket: ") + std::strerror(errno));
  // Quick rebinding after a restart only: SO_REUSEPORT would let another process bind beside us.
  int yes = 1;
  ::setsockopt(i.listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(i.listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(i.listen_fd, 128) != 0) {
    std::string why = std::strerror(errno);
    ::close(i.listen_fd);
    i.listen_fd = -1;
    throw Error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  socklen_t len = sizeof a;
  ::getsockname(i.listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

void HttpConnections::start() {
  Impl& i = *impl_;
  i.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (i.wake_fd < 0) throw Error(std::string("cannot create an event descriptor: ") + std::strerror(errno));
  i.workers.emplace(i.limits.workers);
  i.thread = std::thread([&i] { i.run(); });
}

void HttpConnections::stop() {
  Impl& i = *impl_;
  if (!i.thread.joinable()) return;
  i.stopping = true;
  i.wake();
  i.thread.join();
  i.workers->join();
  {
    std::unique_lock lock(i.mutex);
    i.streams_done.wait(lock, [&] { return i.streams == 0; });
    for (auto& c : i.returned) Impl::close_connection(*c);
    i.returned.clear();
  }
  for (auto& c : i.waiting) Impl::close_connection(*c);
  i.waiting.clear();
}

}  // namespace ostrel::shell
