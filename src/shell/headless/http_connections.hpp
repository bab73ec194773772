#pragma once
// The connections of the loopback bridge, served so that no client can hold the workers that
// answer requests: one thread waits on every open connection and reads each request whole —
// head and body — within a deadline and under size caps; only a complete request goes to a
// worker, which answers it from the buffered bytes, and a kept-alive connection comes back to the
// waiting thread afterwards. Requests that hold their connection open (event streams) run on
// threads of their own, never on the workers.
//
// Refused before any worker sees them, with a JSON string as the body and, like every answer of
// the bridge, the headers that keep it out of frames, then closed:
//   431  a request head larger than `max_head_bytes`
//   413  a declared body larger than `max_body_bytes` (refused on its head, the body is not kept)
//   411  a body without Content-Length (chunked request bodies are not taken)
//   400  a head that cannot be read (bad request line, conflicting Content-Length)
//   503  an event stream while `max_streams` are open, or a request that would take the bytes held
//        for unfinished requests past `max_buffered_bytes`
// A connection that stays idle past `idle_timeout`, or whose request is not whole within
// `request_timeout` of its first byte, is closed. At `max_connections` waiting connections a new
// one closes the one that has waited longest. Every loopback peer shares one cap: any local user
// may pick any source address in 127.0.0.0/8, so a cap per address would bound nothing more.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel::shell {

struct ConnectionLimits {
  size_t max_connections = 256;
  size_t max_head_bytes = 16 * 1024;
  size_t max_body_bytes = 1024 * 1024;
  size_t max_buffered_bytes = 64 * 1024 * 1024;
  std::chrono::milliseconds idle_timeout{5000};
  std::chrono::milliseconds request_timeout{3000};
  std::chrono::milliseconds write_timeout{5000};
  size_t workers = 16;
  size_t max_streams = 64;
  size_t keep_alive_requests = 100;
};

class HttpConnections {
 public:
  // Answers one request, read whole into `stream`; sets `closed` when the client asked to close.
  using Answer = std::function<void(httplib::Stream& stream, bool close_connection, bool& closed)>;
  // Whether a request holds its connection open, by its method and target.
  using LongLived = std::function<bool(std::string_view method, std::string_view target)>;

  HttpConnections(ConnectionLimits limits, Answer answer, LongLived long_lived);
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and answers the port. Throws `Error`.
  int bind(int port);
  // Starts the waiting thread and the workers.
  void start();
  // Closes every connection and waits for the workers and stream threads. A stream's answer must
  // end by itself (the caller closes its streams first).
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::shell
