#pragma once
// One request of the loopback bridge, read whole, and its answer: plain values that the
// connection layer fills from the wire and writes back, so that the bridge's rules do not depend
// on the HTTP library underneath.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::shell {

struct HttpRequest {
  std::string method;
  std::string target;                                        // as sent: the path and the query, encoded
  std::string path;                                          // the path, decoded
  std::vector<std::pair<std::string, std::string>> headers;  // in their order, names as sent
  std::vector<std::pair<std::string, std::string>> params;   // the query, decoded
  std::string body;

  // How often a header comes, by its name in any case.
  size_t header_count(std::string_view name) const;
  // The first value of a header, or "".
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header_count(name) > 0; }
  bool has_param(std::string_view name) const;
  // The first value of a query parameter, or "".
  std::string param(std::string_view name) const;
};

// Fills `path` and `params` from `target`: "%XX" (and "%uXXXX") decoded, "+" a space in the query.
void decode_target(HttpRequest& request);

// What a streamed answer's source appends to `out`: it waits for more (a while at most) and
// answers false once the stream is over. An empty `out` with true means nothing came yet.
using StreamSource = std::function<bool(std::string& out)>;

struct HttpResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set for a streamed answer (sent chunked, for as long as the source goes on): `body` is not
  // used, and `stream_ended` runs once the stream is over, however it ended.
  StreamSource stream;
  std::function<void()> stream_ended;

  // Adds a header (beside any of the same name).
  void set_header(const std::string& name, const std::string& value);
  std::string header(std::string_view name) const;
  void set_content(std::string content, const std::string& content_type);
  void set_redirect(const std::string& location, int redirect_status);
  void set_stream(const std::string& content_type, StreamSource source, std::function<void()> ended);
};

}  // namespace ostrel::shell
