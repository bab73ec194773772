#pragma once
// The program's fatal errors. `panic()` runs the process's panic hook (the crash recorder once
// start-up installed it, a report on standard error before that) and then throws `Panic`.
// Every thread body and every command task catches it at its top (`run_guarded`): the thread or
// task ends, the process does not. A panic on the main thread before the event loop ends the
// process with status 101.
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

namespace ostrel {

struct PanicInfo {
  std::string file;  // source path relative to the repository
  unsigned line = 0;
  unsigned column = 0;
  std::optional<std::string> message;
};

// "panicked at FILE:LINE:COLUMN:" and, when there is a message, a line break and the message.
std::string panic_report_text(const PanicInfo& info);

class Panic : public std::exception {
 public:
  explicit Panic(PanicInfo info);
  const PanicInfo& info() const { return info_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  PanicInfo info_;
  std::string what_;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the process-wide hook; an empty hook restores the default report on standard error.
void set_panic_hook(PanicHook hook);

[[noreturn]] void panic(std::string message, std::source_location loc = std::source_location::current());
[[noreturn]] void panic_without_message(std::source_location loc = std::source_location::current());

// Runs `body`, catching a `Panic` (already reported by the hook) and any other exception, which is
// reported through the hook as a panic at `loc`. Returns false when the body did not finish.
bool run_guarded(const std::function<void()>& body, std::source_location loc = std::source_location::current());

}  // namespace ostrel
