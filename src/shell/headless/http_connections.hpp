#pragma once
// The connections of the loopback bridge, served by GNU libmicrohttpd through its public API:
// a few threads of the library serve every connection from epoll and never wait: a request that
// may wait is answered by a worker thread while its connection is suspended, and an event stream's
// source is waited on by a worker too, so no client, idle, slow or holding an event stream, can
// hold up the answer to another; each request reaches the handler whole, read within a deadline
// and under size caps.
//
// Refused before the handler sees them, with a JSON string as the body and, like every answer of
// the bridge, the headers that keep it out of frames, then closed:
//   431  a request head larger than `max_head_bytes`
//   413  a declared body larger than `max_body_bytes` (refused on its head, the body is not kept)
//   411  a body without Content-Length (chunked request bodies are not taken)
//   400  conflicting Content-Length headers
//   503  an event stream while `max_streams` are open, or a request whose declared body would take
//        the bytes held for unfinished requests past `max_buffered_bytes` (counted on its head)
// Heads that the library cannot take at all (past its per-connection memory, a request line or a
// Content-Length it cannot read) get the library's own refusal.
//
// A connection that waits past `idle_timeout` without a request line, or whose request is not
// whole within `request_timeout` of its request line, is closed. At `max_connections` waiting
// connections a new one closes the one that has waited longest. Every loopback peer shares one
// cap: any local user may pick any source address in 127.0.0.0/8, so a cap per address would
// bound nothing more.
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/headless/http_messages.hpp"

namespace ostrel::shell {

struct ConnectionLimits {
  size_t max_connections = 256;  // waiting for a request, or receiving one
  size_t max_head_bytes = 16 * 1024;
  size_t max_body_bytes = 1024 * 1024;
  size_t max_buffered_bytes = 64 * 1024 * 1024;
  std::chrono::milliseconds idle_timeout{5000};
  std::chrono::milliseconds request_timeout{3000};
  size_t max_streams = 64;
  size_t max_answering = 64;  // connections past the cap, being answered; beyond, new ones are refused
  size_t keep_alive_requests = 100;
};

class HttpConnections {
 public:
  // Answers one request, read whole: on a worker thread, or on the thread that read it if it is
  // `Quick` or long-lived (its handler only sets up the stream, whose source a worker waits on).
  using Handler = std::function<void(const HttpRequest& request, HttpResponse& response)>;
  // Whether a request holds its connection open (an event stream), by its method and target.
  using LongLived = std::function<bool(std::string_view method, std::string_view target)>;
  // Whether a request is answered at once, without waiting on anything (a file from memory): it
  // is answered on the thread that read it. Others go to a worker thread, so that one that waits
  // holds up no other connection.
  using Quick = std::function<bool(std::string_view method, std::string_view target)>;

  HttpConnections(ConnectionLimits limits, Handler handler, LongLived long_lived, Quick quick = nullptr);
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and answers the port; connections wait in the queue
  // until `start`. Throws `Error`.
  int bind(int port);
  // Starts serving. Throws `Error`.
  void start();
  // Closes every connection and waits for their threads. A stream's source must end by itself
  // (the caller ends its streams first).
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::shell
