#include "data_collection/sync_log.hpp"

#include "base/log_text.hpp"
#include "data_collection/keyword_sync.hpp"

namespace ostrel::data_collection {

std::string log_prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return log_safe_text(text);
  size_t cut = max_bytes;
  // Back up over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return log_safe_text(text.substr(0, cut)) + "… (" + std::to_string(text.size()) + " bytes)";
}

RepeatingFailureLog::RepeatingFailureLog(std::ostream& out, Clock clock)
    : out_(out), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void RepeatingFailureLog::report(const std::string& key, const std::string& message) {
  auto now = clock_();
  auto it = seen_.find(key);
  if (it == seen_.end()) {
    if (seen_.size() >= kMaxKeys) seen_.erase(seen_.begin());
    seen_.emplace(key, Seen{now + sync_backoff(1), 1, 0});
    out_ << message << std::endl;
    return;
  }
  Seen& s = it->second;
  if (now < s.next) {
    ++s.silenced;
    return;
  }
  out_ << message << " (repeated " << s.silenced << " times since the last report)" << std::endl;
  s.silenced = 0;
  ++s.reports;
  s.next = now + sync_backoff(s.reports);
}

}  // namespace ostrel::data_collection
