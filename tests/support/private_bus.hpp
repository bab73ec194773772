#pragma once
// A session bus of the test's own: a dbus-daemon that forks into the background, printing its
// address and process id, and is ended with the object. `address()` is empty when none started.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ostrel::testing {

class PrivateBus {
 public:
  PrivateBus() {
    FILE* out = ::popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address_ = std::string(line).substr(0, std::strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, out)) daemon_ = static_cast<pid_t>(std::atoi(line));
    ::pclose(out);
    if (daemon_ <= 0) address_.clear();
  }
  ~PrivateBus() {
    if (daemon_ > 0) ::kill(daemon_, SIGTERM);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t daemon_ = -1;
};

}  // namespace ostrel::testing
