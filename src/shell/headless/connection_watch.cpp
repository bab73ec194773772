/*
 * Tracks each of the library's connections in a list under one mutex, with a phase and a deadline.
 * The library's start and close notifications add and remove entries. The request callbacks move
 * an entry from Waiting to Receiving to Answering and back to Waiting. A thread run by `start`
 * sleeps until the earliest deadline and then shuts down each waiting or receiving entry past it.
 * Answering and Closing entries have no deadline that the thread enforces.
 */
#include "shell/headless/connection_watch.hpp"

#include <microhttpd.h>
#include <sys/socket.h>

#include <algorithm>

namespace ostrel::shell {

void ConnectionWatch::start() {
  {
    std::lock_guard lock(mutex);
    // Reset so that a watch stopped before can run again.
    stopping = false;
  }
  thread = std::thread([this] { run(); });
}

void ConnectionWatch::stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  // Wakes `run` even from its untimed wait, so it sees `stopping` and returns.
  wake.notify_all();
  if (thread.joinable()) thread.join();
}

void ConnectionWatch::set_deadline(Tracked& c, Clock::time_point at) {
  c.deadline = at;
  // Only an earlier deadline needs the thread to wake now; a later one is found by the next scan.
  // Since `until` is max while nothing waits, any deadline then wakes it.
  if (at < until) {
    until = at;
    wake.notify_one();
  }
}

void ConnectionWatch::cut(Tracked& c) {
  ::shutdown(c.fd, SHUT_RDWR);
  c.phase = Tracked::Phase::Closing;
}

bool ConnectionWatch::waiting(const Tracked& c) {
  return c.phase == Tracked::Phase::Waiting || c.phase == Tracked::Phase::Receiving;
}

void ConnectionWatch::run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (auto& c : connections) {
      if (!waiting(c)) continue;
      if (c.deadline <= now) {
        cut(c);
      } else {
        next = std::min(next, c.deadline);
      }
    }
    // Example: deadlines at now+2s and now+5s give `next` = now+2s, so the thread sleeps until
    // then.
    until = next;
    if (next == Clock::time_point::max()) {
      wake.wait(lock);
    } else {
      wake.wait_until(lock, next);
    }
  }
}

void ConnectionWatch::connection_started(MHD_Connection* connection, void** socket_context) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  std::lock_guard lock(mutex);
  size_t open = 0;
  Tracked* oldest = nullptr;
  for (auto& c : connections) {
    if (!waiting(c)) continue;
    ++open;
    if (!oldest || c.since < oldest->since) oldest = &c;
  }
  // With `max_connections` already waiting or receiving, the one waiting longest is cut to make
  // room for the new one.
  if (open >= limits.max_connections && oldest) cut(*oldest);
  // Checked before the new entry is added. It counts entries in every phase, Closing ones
  // included.
  bool full = connections.size() >= hard_limit();
  Tracked& c = connections.emplace_back();
  c.fd = info ? info->connect_fd : -1;
  c.since = Clock::now();
  set_deadline(c, c.since + limits.idle_timeout);
  *socket_context = &c;
  // Past every cap (each of the library's threads counts only its own): closed at once.
  if (full) cut(c);
}

void ConnectionWatch::connection_closed(void** socket_context) {
  auto* tracked = static_cast<Tracked*>(*socket_context);
  if (!tracked) return;
  std::lock_guard lock(mutex);
  connections.remove_if([tracked](const Tracked& c) { return &c == tracked; });
  *socket_context = nullptr;
}

Tracked* ConnectionWatch::tracked(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<Tracked*>(info->socket_context) : nullptr;
}

void ConnectionWatch::request_started(Tracked& c) {
  std::lock_guard lock(mutex);
  // Only a waiting connection gets the request timeout; a Closing one stays closing.
  if (c.phase == Tracked::Phase::Waiting) {
    c.phase = Tracked::Phase::Receiving;
    set_deadline(c, Clock::now() + limits.request_timeout);
  }
}

void ConnectionWatch::answering(Tracked& c) {
  std::lock_guard lock(mutex);
  if (c.phase == Tracked::Phase::Receiving) c.phase = Tracked::Phase::Answering;
}

size_t ConnectionWatch::served(const Tracked& c) {
  std::lock_guard lock(mutex);
  return c.served;
}

void ConnectionWatch::request_done(Tracked& c) {
  std::lock_guard lock(mutex);
  c.served++;
  // A cut connection keeps Closing and is never revived as waiting.
  if (c.phase != Tracked::Phase::Closing) {
    // Kept alive: it waits for the next request (a closed one is gone right after).
    c.phase = Tracked::Phase::Waiting;
    c.since = Clock::now();
    set_deadline(c, c.since + limits.idle_timeout);
  }
}

}  // namespace ostrel::shell
