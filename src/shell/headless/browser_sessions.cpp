/*
 * Holds the unused one-time codes and the signed-in sessions in two oldest-first deques behind one
 * mutex. `mint_code` adds codes, `exchange` spends one for a fresh cookie-and-key pair, and
 * `knows` and `matches` look a session up by its cookie.
 */
#include "shell/headless/browser_sessions.hpp"

#include <algorithm>

#include "shell/secrets.hpp"

namespace ostrel::shell {

BrowserSessions::BrowserSessions(std::string first_code) { codes_.push_back(std::move(first_code)); }

std::string BrowserSessions::mint_code() {
  // Drawn before the lock, so a throw leaves `codes_` as it was.
  std::string code = random_secret();
  std::lock_guard lock(mutex_);
  codes_.push_back(code);
  while (codes_.size() > kOpenCodes) codes_.pop_front();
  return code;
}

std::optional<BrowserSessions::Session> BrowserSessions::exchange(const std::string& code,
                                                                  const std::string& previous_cookie) {
  // Both secrets are drawn before the lock; when the code is unknown they are discarded.
  Session fresh{random_secret(), random_secret()};
  std::lock_guard lock(mutex_);
  // Every open code is compared, so the time taken tells nothing about which one matched.
  auto match = codes_.end();
  for (auto it = codes_.begin(); it != codes_.end(); ++it) {
    if (same_secret(*it, code)) match = it;
  }
  if (match == codes_.end()) return std::nullopt;
  codes_.erase(match);
  // The browser's earlier session ends here, so signing in again takes no second slot of
  // `kSessions`.
  std::erase_if(sessions_, [&](const Session& s) { return same_secret(s.cookie, previous_cookie); });
  sessions_.push_back(fresh);
  while (sessions_.size() > kSessions) sessions_.pop_front();
  return fresh;
}

// Caller holds `mutex_`. Every session is compared without stopping early, and the last match
// wins.
const BrowserSessions::Session* BrowserSessions::find(const std::string& cookie) const {
  const Session* found = nullptr;
  for (const auto& s : sessions_) {
    if (same_secret(s.cookie, cookie)) found = &s;
  }
  return found;
}

bool BrowserSessions::knows(const std::string& cookie) const {
  std::lock_guard lock(mutex_);
  return find(cookie) != nullptr;
}

bool BrowserSessions::matches(const std::string& cookie, const std::string& key) const {
  std::lock_guard lock(mutex_);
  const Session* s = find(cookie);
  return s && same_secret(s->key, key);
}

}  // namespace ostrel::shell
