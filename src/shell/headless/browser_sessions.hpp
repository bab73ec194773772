#pragma once
// The browsers signed in to the loopback bridge. A browser signs in with a one-time code and gets
// two secrets: a cookie, which it sends with every request to the host — to every port of it, so
// whatever another local program serves on 127.0.0.1 receives it too, and a cookie alone proves
// nothing — and a key, which the page keeps in its own origin's storage, where no page of another
// port can read it, and sends as a header with its calls and streams.
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace ostrel::shell {

class BrowserSessions {
 public:
  // One-time codes handed out and not used yet: asking for more drops the oldest.
  static constexpr size_t kOpenCodes = 16;
  // Signed-in browsers: a further one ends the oldest session.
  static constexpr size_t kSessions = 64;

  struct Session {
    std::string cookie;
    std::string key;
  };

  // `first_code` is the code printed at start.
  explicit BrowserSessions(std::string first_code);

  // A new one-time code. Throws `Error` when the system has no random bytes.
  std::string mint_code();
  // Uses up `code` for a new session, which replaces the one `previous_cookie` names (the same
  // browser signing in again); nothing when the code is unknown or used.
  std::optional<Session> exchange(const std::string& code, const std::string& previous_cookie);
  // Whether `cookie` is a session's.
  bool knows(const std::string& cookie) const;
  // Whether `cookie` and `key` are one session's.
  bool matches(const std::string& cookie, const std::string& key) const;

 private:
  const Session* find(const std::string& cookie) const;

  mutable std::mutex mutex_;
  std::deque<std::string> codes_;  // oldest first
  std::deque<Session> sessions_;   // oldest first
};

}  // namespace ostrel::shell
