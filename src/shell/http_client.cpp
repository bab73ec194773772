#include "shell/http_client.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace ostrel::shell::http {
namespace {

void global_init() {
  static std::once_flag once;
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
    curl_easy_reset(handle_);
    Body body;
    body.max = max_body;
    common(url);
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
    CURLcode rc = curl_easy_perform(handle_);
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
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, discard_body);
    CURLcode rc = curl_easy_perform(handle_);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) throw TransportError(error_text(rc));
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  void common(const std::string& url) {
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects could lead a request to a plain-http or foreign host; none are followed.
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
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

std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::unique_ptr<HttpClient> make_curl_client() { return std::make_unique<CurlClient>(); }
std::shared_ptr<HttpClientFactory> curl_client_factory() { return std::make_shared<CurlFactory>(); }

bool is_loopback_url(const std::string& url) {
  std::string u = lower(url);
  size_t p = u.find("://");
  if (p == std::string::npos) return false;
  std::string rest = u.substr(p + 3);
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    size_t e = rest.find(']');
    if (e == std::string::npos) return false;
    host = rest.substr(1, e - 1);
    // Only a port, a path, a query or the end may follow the bracket ("[::1].evil.example" is a name).
    return host == "::1" && (e + 1 == rest.size() || std::string(":/?#").find(rest[e + 1]) != std::string::npos);
  }
  size_t e = rest.find_first_of(":/?#");
  host = rest.substr(0, e);
  if (host.find('@') != std::string::npos) return false;  // no credentials in our URLs
  if (host == "localhost") return true;
  // 127.0.0.0/8, written as a dotted quad.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

void check_url_allowed(const std::string& url) {
  std::string u = lower(url);
  if (u.rfind("https://", 0) == 0) return;
  if (u.rfind("http://", 0) == 0 && is_loopback_url(url)) return;
  throw TransportError("refusing to send to " + url + ": only https, or http to a loopback address");
}

}  // namespace ostrel::shell::http
