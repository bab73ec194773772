#pragma once
// Logging of the web service's threads. What the service sends can be huge (a keyword, a
// category name, a decoding error quoting the value it stopped at), so logged values are cut to a
// short prefix and escaped (`log_safe_text`: no control character, no byte that is not UTF-8, so a
// value can neither forge a line nor drive the terminal); and a failure that comes back every pass is reported the
// first time, then again only at the pace of the sync back-off (1 s, 2 s, 4 s ... up to 5 min), with the count of
// repeats.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

namespace ostrel::data_collection {

// `text` when it is at most `max_bytes` long; otherwise its first bytes up to a whole UTF-8
// character, then "…" and the full length. Either way escaped for the log (`log_safe_text`).
std::string log_prefix(std::string_view text, size_t max_bytes = 64);

// Error texts (which may quote a value) are logged cut to this many bytes.
constexpr size_t kLoggedErrorBytes = 300;

class RepeatingFailureLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit RepeatingFailureLog(std::ostream& out, Clock clock = {});

  // Reports `message` for the failure named `key`, unless the same key was reported too recently.
  void report(const std::string& key, const std::string& message);

 private:
  struct Seen {
    std::chrono::steady_clock::time_point next;
    int reports = 0;
    long long silenced = 0;
  };
  static constexpr size_t kMaxKeys = 1024;
  std::ostream& out_;
  Clock clock_;
  std::map<std::string, Seen> seen_;
};

}  // namespace ostrel::data_collection
