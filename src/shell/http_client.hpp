#pragma once
// The HTTP client of the program's outside exchanges (web service, release host). A transport
// failure throws `TransportError`. Plain http is allowed only to loopback addresses, everything else must be
// https with certificate verification on.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ostrel::shell::http {

class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer was larger than the caller's limit; nothing of it is used.
class BodyTooLarge : public TransportError {
 public:
  BodyTooLarge(size_t limit)
      : TransportError("answer larger than " + std::to_string(limit) + " bytes"), limit_(limit) {}
  size_t limit() const { return limit_; }

 private:
  size_t limit_;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string redirect_url;  // a redirect's target, made absolute; empty for other answers
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET; the body is read whole, up to `max_body` bytes (more is a transport error).
  virtual HttpResponse get(const std::string& url, size_t max_body) = 0;
  // POST with "Content-Type: application/json"; the answer's body is not read.
  virtual long post_json(const std::string& url, const std::string& body) = 0;
};

// A fresh libcurl client (one easy handle, reused for its requests). No redirects are followed;
// a redirect's target is handed back for the caller to judge.
std::unique_ptr<HttpClient> make_curl_client();

// Makes a fresh client for each pass; tests replace it.
class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  virtual std::unique_ptr<HttpClient> make() = 0;
};
std::shared_ptr<HttpClientFactory> curl_client_factory();

// What the checks of outside URLs decide on, as libcurl's URL parser reads a URL: the same parser
// that makes the request, so a check never judges another host than the one connected to.
struct UrlParts {
  std::string scheme;         // lower case
  std::string host;           // lower case; an IPv6 address in brackets; empty when there is none
  bool has_userinfo = false;  // a user name, password or login options before the host
};
// None when libcurl cannot parse `url` as an absolute URL.
std::optional<UrlParts> parse_url(const std::string& url);

// True for http(s) URLs without user information whose parsed host is "localhost", [::1] or an
// address in 127.0.0.0/8.
bool is_loopback_url(const std::string& url);
// Throws TransportError unless the URL parses, has no user information, and is https, or http to a
// loopback address (as `is_loopback_url` decides).
void check_url_allowed(const std::string& url);

}  // namespace ostrel::shell::http
