#pragma once
// An event stream's answer: a worker waits on the stream's source and hands what it gives to the
// library's thread, which suspends the connection while nothing is ready (the library's threads
// never wait). What may wait is bounded: a slow reader holds back the source. Kept apart from the
// connection layer, which only sets a stream up and starts its worker.
#include <microhttpd.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <string>

#include "shell/headless/http_messages.hpp"
#include "shell/headless/suspensions.hpp"

namespace ostrel::shell {

// A streamed answer: a worker waits on the source and hands what it gives to the library's
// thread, which suspends the connection while nothing is ready (the library's threads never wait).
struct Streaming {
  StreamSource source;
  std::function<void()> ended;
  MHD_Connection* connection = nullptr;
  unsigned write_seconds = 0;  // how long a write may wait for a client that does not read
  int fd = -1;
  Suspensions* suspensions;       // its lock guards the fields below
  std::condition_variable taken;  // the library took what was ready, or is done with the answer
  std::string ready = {};
  bool over = false;       // the source ended: what is ready is the last
  bool failed = false;     // the source threw, or the client hung up
  bool suspended = false;  // waiting for the worker to resume it
  bool closed = false;     // the library is done with the answer
  // The library's thread only.
  std::string pending = {};
  size_t at = 0;
};

// The answer whose body the library pulls from `s` (it holds `s` until it is done with it), or
// nullptr if the library made none.
MHD_Response* stream_response(const std::shared_ptr<Streaming>& s);

// On a worker: waits on the source and hands its bytes over, until it ends or the library is
// done with the answer.
void produce(Streaming& s);

}  // namespace ostrel::shell
