// The connection layer alone, with small limits: who gets closed, and when.
#include "shell/headless/http_connections.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ostrel::shell::ConnectionLimits;
using ostrel::shell::HttpConnections;
using ostrel::shell::HttpRequest;
using ostrel::shell::HttpResponse;

namespace {

// Answers every request "200 ok".
struct Served {
  HttpConnections connections;
  int port;
  explicit Served(ConnectionLimits limits)
      : connections(
            limits,
            [](const HttpRequest&, HttpResponse& res) {
              res.status = 200;
              res.body = "ok";
            },
            [](std::string_view, std::string_view) { return false; }),
        port(connections.bind(0)) {
    connections.start();
  }
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

// What the peer sends until it closes or `timeout` passes; `closed` says which.
std::string drain(int fd, bool& closed, std::chrono::milliseconds timeout = 5s) {
  std::string got;
  closed = false;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
    char buf[1024];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      closed = true;
      return got;
    }
    got.append(buf, static_cast<size_t>(n));
  }
}

void send_all(int fd, const std::string& s) {
  ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size()));
}

}  // namespace

TEST(HttpConnections, IdleAndUnfinishedRequestsAreClosedInTime) {
  ConnectionLimits l;
  l.idle_timeout = 200ms;
  l.request_timeout = 300ms;
  Served s(l);
  int idle = connect_to(s.port), slow = connect_to(s.port), served = connect_to(s.port);
  send_all(slow, "GET / HTTP/1.1\r\nHost: x\r\n");                   // never finished
  send_all(served, "GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n");  // two at once: both answered
  bool closed = false;
  std::string both = drain(served, closed, 1s);
  EXPECT_EQ(count(both, "HTTP/1.1 200 OK\r\n"), 2u) << both;
  EXPECT_EQ(count(both, "\r\n\r\nok"), 2u) << both;
  for (int fd : {idle, slow, served}) {
    drain(fd, closed);
    EXPECT_TRUE(closed);
    ::close(fd);
  }
}

// A client that keeps sending a byte now and then is never idle, yet its request never ends: it
// is closed by the request's deadline (or, before its request line is whole, the idle one).
TEST(HttpConnections, RequestsTrickledByteByByteAreClosedAtTheirDeadline) {
  ConnectionLimits l;
  l.idle_timeout = 300ms;
  l.request_timeout = 300ms;
  Served s(l);
  for (std::string start : {"GET /", "GET / HTTP/1.1\r\nX-Slow: "}) {
    SCOPED_TRACE(start);
    int fd = connect_to(s.port);
    send_all(fd, start);
    auto began = std::chrono::steady_clock::now();
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - began < 6s) {
      ::send(fd, "a", 1, MSG_NOSIGNAL);
      drain(fd, closed, 100ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    ::close(fd);
  }
}

TEST(HttpConnections, TheLongestWaitingConnectionMakesRoomAtTheCap) {
  ConnectionLimits l;
  l.max_connections = 3;
  Served s(l);
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) {
    fds.push_back(connect_to(s.port));
    std::this_thread::sleep_for(20ms);  // a clear order of arrival
  }
  int newest = connect_to(s.port);
  send_all(newest, "GET / HTTP/1.1\r\n\r\n");
  bool closed = false;
  EXPECT_NE(drain(newest, closed, 2s).find("200 OK"), std::string::npos);
  drain(fds[0], closed, 2s);
  EXPECT_TRUE(closed);
  drain(fds[2], closed, 100ms);
  EXPECT_FALSE(closed);
  for (int fd : fds) ::close(fd);
  ::close(newest);
}

TEST(HttpConnections, BytesHeldForUnfinishedRequestsAreBounded) {
  ConnectionLimits l;
  l.max_buffered_bytes = 64 * 1024;
  Served s(l);
  // Each declares a body it sends only half of, so its bytes stay held.
  std::string half = "POST / HTTP/1.1\r\nContent-Length: 40000\r\n\r\n" + std::string(20000, 'x');
  int a = connect_to(s.port), b = connect_to(s.port), c = connect_to(s.port), d = connect_to(s.port);
  for (int fd : {a, b, c}) {
    send_all(fd, half);
    std::this_thread::sleep_for(50ms);  // held in this order (the server shows no count of it)
  }
  bool closed = false;
  EXPECT_EQ(drain(c, closed, 1s).rfind("HTTP/1.1 200", 0), std::string::npos);
  send_all(d, half);
  std::string got = drain(d, closed, 2s);
  EXPECT_EQ(got.rfind("HTTP/1.1 503", 0), 0u) << got;
  for (int fd : {a, b, c, d}) ::close(fd);
}

// A stream's quiet stretches between events are no idle client, but a client that stops reading
// it is let go once a write has waited the idle timeout, so it holds no thread for good.
TEST(HttpConnections, StreamsOutliveQuietButNotAClientThatStopsReading) {
  ConnectionLimits l;
  l.idle_timeout = 1s;
  enum { Quiet, OneEvent, Flood };
  std::atomic<int> mode{Quiet};
  std::atomic<bool> ended{false};
  HttpConnections connections(
      l,
      [&](const HttpRequest&, HttpResponse& res) {
        res.set_stream(
            "text/event-stream",
            [&](std::string& out) {
              int m = mode;
              if (m == Flood) {
                out.assign(64 * 1024, 'x');
              } else if (m == OneEvent && mode.compare_exchange_strong(m, Quiet)) {
                out = "data: 1\n\n";
              } else {
                std::this_thread::sleep_for(100ms);
              }
              return true;
            },
            [&] { ended = true; });
      },
      [](std::string_view, std::string_view) { return true; });
  int port = connections.bind(0);
  connections.start();
  int fd = connect_to(port);
  send_all(fd, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  bool closed = false;
  EXPECT_EQ(drain(fd, closed, 2500ms).rfind("HTTP/1.1 200", 0), 0u);  // quiet for more than the timeout
  mode = OneEvent;
  EXPECT_NE(drain(fd, closed, 1000ms).find("data: 1\n\n"), std::string::npos);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(ended);
  mode = Flood;  // and the client reads no more
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(ended);
  ::close(fd);
}

// Stopping while answers wait: a handler still running and a quiet event stream. The stop ends
// both connections and returns once the handler and the stream's source are done.
TEST(HttpConnections, StoppingEndsConnectionsWhoseAnswersWait) {
  std::atomic<bool> release{false};
  std::atomic<int> handled{0};
  auto connections = std::make_unique<HttpConnections>(
      ConnectionLimits{},
      [&](const HttpRequest& req, HttpResponse& res) {
        if (req.target == "/events") {
          res.set_stream(
              "text/event-stream",
              [&](std::string&) {
                std::this_thread::sleep_for(20ms);
                return !release;
              },
              [] {});
          return;
        }
        while (!release) std::this_thread::sleep_for(5ms);
        ++handled;
        res.status = 200;
        res.body = "late";
      },
      [](std::string_view, std::string_view target) { return target == "/events"; });
  int port = connections->bind(0);
  connections->start();
  int waiting = connect_to(port), stream = connect_to(port);
  send_all(waiting, "POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  send_all(stream, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  bool closed = false;
  EXPECT_EQ(drain(stream, closed, 300ms).rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_FALSE(closed);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    connections->stop();
    stopped = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(stopped);  // the handler still runs
  release = true;
  stopper.join();
  EXPECT_EQ(handled, 1);
  for (int fd : {waiting, stream}) {
    drain(fd, closed, 2s);
    EXPECT_TRUE(closed);
    ::close(fd);
  }
}

// The idle timeout counts a client's silence, not the time an answer takes: an answer that takes
// longer than it still goes out.
TEST(HttpConnections, AnswersSlowerThanTheIdleTimeoutStillGoOut) {
  ConnectionLimits l;
  l.idle_timeout = 1s;
  HttpConnections connections(
      l,
      [](const HttpRequest&, HttpResponse& res) {
        std::this_thread::sleep_for(2s);
        res.status = 200;
        res.body = "late";
      },
      [](std::string_view, std::string_view) { return false; });
  int port = connections.bind(0);
  connections.start();
  int fd = connect_to(port);
  send_all(fd, "POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  bool closed = false;
  std::string got = drain(fd, closed, 4s);
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  EXPECT_NE(got.find("\r\n\r\nlate"), std::string::npos) << got;
  ::close(fd);
}
