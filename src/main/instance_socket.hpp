#pragma once
// The running instance's door for later starts on the same data directory: a Unix socket
// "instance.sock" in the private data directory (mode 0700). A later start sends one request
// line and gets one answer line; the running instance shows its window, says where it listens or
// hands out a fresh sign-in address.
//
// Who may ask: only a process of the user the instance runs as. The directory's mode keeps other
// users from reaching the socket, and every connection's peer uid (SO_PEERCRED) is checked as
// well, in both directions. A request is at most 64 bytes and must arrive within 2 s; one
// connection is answered at a time.
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "base/own_files.hpp"

namespace ostrel::app {

inline constexpr const char* kInstanceSocketName = own_files::kInstanceSocket.data();

// The answer to a request: a line for the asking start to print, and whether it succeeded.
struct InstanceAnswer {
  bool ok = true;
  std::string text;
};

// Answers one request (the line without its newline). Runs on the socket's thread; a thrown
// exception answers as a failure with its text.
using InstanceRequestHandler = std::function<InstanceAnswer(std::string_view request)>;

// The instance could not be asked (not running, not answering, or not ours).
class InstanceUnreachable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InstanceSocket {
 public:
  // Binds `dir`/instance.sock, replacing a file left by an instance that ended: the caller holds
  // the instance lock, so no other instance listens there. Only peers running as `owner` are
  // answered. Connections wait in the queue until `serve`. Throws std::runtime_error.
  static std::unique_ptr<InstanceSocket> listen(const std::filesystem::path& dir, uid_t owner = ::geteuid());
  ~InstanceSocket();
  InstanceSocket(const InstanceSocket&) = delete;
  InstanceSocket& operator=(const InstanceSocket&) = delete;

  // Starts answering on a thread of its own. Once only.
  void serve(InstanceRequestHandler handler);
  // Stops answering and removes the socket file. Any thread; the thread ends on its own.
  void stop() noexcept;

 private:
  struct Shared;
  explicit InstanceSocket(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Sends `request` to the instance listening in `dir` and waits for its answer: connecting is
// retried for `connect_wait` (an instance that is starting binds its socket shortly after taking
// the lock), the answer is awaited for `answer_wait`. Throws InstanceUnreachable.
InstanceAnswer ask_instance(const std::filesystem::path& dir, std::string_view request,
                            std::chrono::milliseconds connect_wait, std::chrono::milliseconds answer_wait);

}  // namespace ostrel::app
