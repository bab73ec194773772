#pragma once
// The deadline watch of the bridge's connections: each connection from its start to its close,
// with its phase and its deadline (the idle timeout while it waits for a request line, the
// request timeout while its request comes in), and the caps on waiting and open connections. One
// thread closes connections at their deadlines; it waits without a timeout while none waits. Kept
// apart from the connection layer, which tells it where each connection is.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

#include "shell/headless/http_connections.hpp"

struct MHD_Connection;

namespace ostrel::shell {

// One connection, from its start to its close; the watch closes it at its deadline.
struct Tracked {
  using Clock = std::chrono::steady_clock;
  enum class Phase { Waiting, Receiving, Answering, Closing };
  int fd = -1;
  Phase phase = Phase::Waiting;
  Clock::time_point since;  // when it began to wait: the longest-waiting one goes first at the cap
  Clock::time_point deadline;
  size_t served = 0;
};

class ConnectionWatch {
 public:
  explicit ConnectionWatch(const ConnectionLimits& l) : limits(l) {}

  // Every connection the library may hold at once; past it a new one is closed at once.
  size_t hard_limit() const { return limits.max_connections + limits.max_streams + limits.max_answering; }

  // Starts and stops the watch's thread.
  void start();
  void stop();

  // The library's notifications of a connection's start and close.
  void connection_started(MHD_Connection* connection, void** socket_context);
  void connection_closed(void** socket_context);
  // The connection's entry, from the library's socket context.
  static Tracked* tracked(MHD_Connection* connection);

  // The request line is here: the rest of the request has `request_timeout`.
  void request_started(Tracked& c);
  // The request is whole (or refused): no deadline of the watch holds any more.
  void answering(Tracked& c);
  // How many requests the connection has served.
  size_t served(const Tracked& c);
  // The request is done: a connection kept alive waits for its next one.
  void request_done(Tracked& c);

 private:
  using Clock = Tracked::Clock;

  // Under `mutex`: a new deadline for `c`; the watch wakes for it if it is the earliest.
  void set_deadline(Tracked& c, Clock::time_point at);
  // Under `mutex`: ends a connection that waits or receives; the library sees it end and closes it.
  static void cut(Tracked& c);
  static bool waiting(const Tracked& c);
  void run();

  const ConnectionLimits limits;
  std::mutex mutex;
  std::condition_variable wake;
  std::list<Tracked> connections;
  Clock::time_point until = Clock::time_point::max();  // when the watch wakes next
  bool stopping = false;
  std::thread thread;
};

}  // namespace ostrel::shell
