#pragma once
// The HTTP exchanges with the web service. One client per pass; a transport failure throws
// `TransportError`. Plain http is allowed only to loopback addresses, everything else must be
// https with certificate verification on.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace ostrel::data_collection {

class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET; the body is read whole, up to `max_body` bytes (more is a transport error).
  virtual HttpResponse get(const std::string& url, size_t max_body) = 0;
  // POST with "Content-Type: application/json"; the answer's body is not read.
  virtual long post_json(const std::string& url, const std::string& body) = 0;
};

// A fresh libcurl client (one easy handle, reused for the requests of one pass).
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

// The web service's base address: OSTREL_WEB_SERVICE_URL when set, else the compiled-in default.
std::string web_service_base_url();

}  // namespace ostrel::data_collection
