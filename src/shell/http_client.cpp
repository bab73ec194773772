/*
 * A libcurl client that sends requests one at a time on a single easy handle, together with the
 * URL checks that every request passes first. Each request checks its URL, resets the handle, and
 * applies the shared options in `common` before adding its own. `get` collects the body into a
 * capped buffer, and `post_json` throws the body away. The checks read URLs with libcurl's own URL
 * parser, and `is_loopback_url` and `check_url_allowed` build on `parse_url`.
 */
#include "shell/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include <curl/curl.h>

namespace ostrel::shell::http {
namespace {

void global_init() {
  static std::once_flag once;
  // Whichever client is made first runs the global setup, once per process.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
  std::string data;
  size_t max = 0;
  bool overflow = false;
};

size_t write_body(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* b = static_cast<Body*>(userdata);
  size_t n = size * nmemb;
  // With `max` 10 and 8 bytes already held, a 4-byte chunk makes 12, which sets `overflow` and
  // stops the transfer before anything is appended.
  if (b->data.size() + n > b->max) {
    b->overflow = true;
    return 0;  // aborts the transfer
  }
  b->data.append(ptr, n);
  return n;
}

size_t discard_body(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

class CurlClient : public HttpClient {
 public:
  CurlClient() {
    global_init();
    handle_ = curl_easy_init();
    if (!handle_) throw TransportError("cannot create an HTTP client");
  }
  ~CurlClient() override { curl_easy_cleanup(handle_); }

  HttpResponse get(const std::string& url, size_t max_body) override {
    check_url_allowed(url);
    // Clears the options of the previous request (a POST's fields and header list, say) so they
    // cannot leak into this one.
    curl_easy_reset(handle_);
    Body body;
    body.max = max_body;
    common(url);
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body);
    // Lets libcurl refuse at once when the server announces a larger size.
    curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
    CURLcode rc = curl_easy_perform(handle_);
    // Checked before `rc`, because the write callback's abort comes back as a plain write error.
    if (body.overflow || rc == CURLE_FILESIZE_EXCEEDED) throw BodyTooLarge(max_body);
    if (rc != CURLE_OK) throw TransportError(error_text(rc));
    HttpResponse r;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &r.status);
    char* target = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) r.redirect_url = target;
    r.body = std::move(body.data);
    return r;
  }

  long post_json(const std::string& url, const std::string& body) override {
    check_url_allowed(url);
    curl_easy_reset(handle_);
    common(url);
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer rather than a copy, so `body` has to stay alive through
    // `curl_easy_perform`.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // Without a write function, libcurl writes the answer to standard output.
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, discard_body);
    CURLcode rc = curl_easy_perform(handle_);
    // Freed only after the transfer, because the handle points at the list until then.
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) throw TransportError(error_text(rc));
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  void common(const std::string& url) {
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    // Keeps libcurl's timeouts off signals, which a multi-threaded process needs.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects could lead a request to a plain-http or foreign host; none are followed.
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
    // Restricts requests to http and https whatever the URL says; `check_url_allowed` narrows http
    // further.
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 300L);
  }
  static std::string error_text(CURLcode rc) { return std::string("error sending request: ") + curl_easy_strerror(rc); }

  CURL* handle_;
};

class CurlFactory : public HttpClientFactory {
 public:
  std::unique_ptr<HttpClient> make() override { return make_curl_client(); }
};

// ASCII only, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct UrlHandle {
  UrlHandle() : u(curl_url()) {}
  ~UrlHandle() { curl_url_cleanup(u); }
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  // The part, or none when the URL has none.
  std::optional<std::string> part(CURLUPart which) const {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  }
  CURLU* u;
};

// 127.0.0.0/8 as libcurl writes a parsed IPv4 host (it turns "127.1" or "2130706433" into the
// dotted quad it connects to).
bool is_loopback_ipv4(const std::string& host) {
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

std::unique_ptr<HttpClient> make_curl_client() { return std::make_unique<CurlClient>(); }
std::shared_ptr<HttpClientFactory> curl_client_factory() { return std::make_shared<CurlFactory>(); }

std::optional<UrlParts> parse_url(const std::string& url) {
  // `c_str()` would cut the URL at an embedded NUL, so it is refused rather than judged by its
  // prefix.
  if (url.find('\0') != std::string::npos) return std::nullopt;
  UrlHandle parsed;
  if (!parsed.u || curl_url_set(parsed.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(parsed.part(CURLUPART_SCHEME).value_or(""));
  parts.host = lower(parsed.part(CURLUPART_HOST).value_or(""));
  // Any of user, password or login options counts, because each of them comes before the host.
  parts.has_userinfo = parsed.part(CURLUPART_USER) || parsed.part(CURLUPART_PASSWORD) || parsed.part(CURLUPART_OPTIONS);
  return parts;
}

bool is_loopback_url(const std::string& url) {
  auto parts = parse_url(url);
  if (!parts || parts->has_userinfo || (parts->scheme != "http" && parts->scheme != "https")) return false;
  // Any other name ("localhost." or "127.0.0.1." among them) goes to the resolver, which may answer
  // with any address.
  return parts->host == "localhost" || parts->host == "[::1]" || is_loopback_ipv4(parts->host);
}

void check_url_allowed(const std::string& url) {
  auto parts = parse_url(url);
  // The general reason, which is replaced when the URL does not parse or carries user information.
  std::string problem = "only https, or http to a loopback address";
  if (!parts) problem = "it is not a valid URL";
  else if (parts->has_userinfo) problem = "a URL with a user name or password is not sent to";
  // https needs a non-empty host, and http passes only through `is_loopback_url`, which repeats
  // the scheme and userinfo checks.
  bool allowed = parts && !parts->has_userinfo &&
                 ((parts->scheme == "https" && !parts->host.empty()) ||
                  (parts->scheme == "http" && is_loopback_url(url)));
  if (!allowed) throw TransportError("refusing to send to " + url + ": " + problem);
}

}  // namespace ostrel::shell::http
