#pragma once
// The HTTP client of the program's outside exchanges (web service, release host). A transport
// failure throws `TransportError`. Plain http is allowed only to loopback addresses, everything else must be
// https with certificate verification on.
#include <cstddef>
#include <memory>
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

// True for http(s) URLs whose host is a loopback address or "localhost".
bool is_loopback_url(const std::string& url);
// Throws TransportError unless the URL is https, or http to a loopback address.
void check_url_allowed(const std::string& url);

}  // namespace ostrel::shell::http
