#pragma once
// Desktop services in place of the platform's workspace, accessibility, run loop, scripting and
// HID idle time. One backend is installed at start-up (x11 where a display answers, scripted in
// tests, none otherwise); the rest of the program holds only this interface.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace ostrel::desktop {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Time since the last user input event, in nanoseconds. Throws `Error` when the system's idle
// time cannot be reached at all (the idle monitor then ends).
class IdleReader {
 public:
  virtual ~IdleReader() = default;
  virtual uint64_t idle_nanoseconds() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual IdleReader& hid() = 0;
  // Whether the process may observe other applications' windows.
  virtual bool is_process_trusted() = 0;
  // Asks for the permission (the platform's prompt); answers the trust state afterwards.
  virtual bool request_trust() { return is_process_trusted(); }
};

// The installed backend, or nullptr when none is (tracking then waits; trust answers false).
Backend* current();
void install(std::shared_ptr<Backend> backend);

}  // namespace ostrel::desktop
