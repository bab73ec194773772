/*
 * Decodes a request's encoded target into its path and query parameters, answers lookups over the
 * headers and parameters, and builds responses through setters. Header lookups ignore ASCII case
 * and parameter lookups do not. Each lookup takes the first match in stored order, and a setter
 * adds a header beside any earlier one rather than replacing it.
 */
#include "shell/headless/http_messages.hpp"

#include <algorithm>
#include <cctype>

namespace ostrel::shell {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads `digits` hex digits starting at `at`, or -1 if they run past the end or one is not hex;
// "%2F" read at 1 for 2 digits gives 2*16+15 = 47.
int hex_value(std::string_view s, size_t at, size_t digits) {
  if (at + digits > s.size()) return -1;
  int v = 0;
  for (size_t k = at; k < at + digits; ++k) {
    char c = s[k];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// A code point of four hex digits as UTF-8; surrogates give nothing.
void append_utf8(std::string& out, int code) {
  // Four hex digits cap the code at 0xFFFF, so three bytes are enough; 0x00E9 becomes 0xC3 0xA9.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0xD800 || code >= 0xE000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A malformed escape keeps its '%' as a plain character and carries on with the next one, so
    // "%uZZ" stays as written; a good one skips the 'u' and its four digits.
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == 'u') {
      int code = hex_value(s, i + 2, 4);
      if (code < 0) {
        out += s[i];
        continue;
      }
      append_utf8(out, code);
      i += 5;
    } else if (s[i] == '%') {
      // Like "%u", a '%' without two hex digits after it, as in a trailing "%4", is kept as it
      // stands.
      int byte = hex_value(s, i + 1, 2);
      if (byte < 0) {
        out += s[i];
        continue;
      }
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += plus_is_space && s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

template <class Pairs>
auto find(Pairs& pairs, std::string_view name, bool any_case) {
  return std::find_if(pairs.begin(), pairs.end(),
                      [&](const auto& p) { return any_case ? iequals(p.first, name) : p.first == name; });
}

}  // namespace

size_t HttpRequest::header_count(std::string_view name) const {
  return static_cast<size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); }));
}

std::string HttpRequest::header(std::string_view name) const {
  auto it = find(headers, name, true);
  return it == headers.end() ? std::string() : it->second;
}

bool HttpRequest::has_param(std::string_view name) const { return find(params, name, false) != params.end(); }

std::string HttpRequest::param(std::string_view name) const {
  auto it = find(params, name, false);
  return it == params.end() ? std::string() : it->second;
}

// For the target "/a%20b?x=1+2&&y&=z" the path is "/a b" and the params are (x, "1 2") and (y,
// ""); the empty item and the item with an empty key are dropped.
void decode_target(HttpRequest& request) {
  std::string_view target = request.target;
  size_t question = target.find('?');
  // The path is split at the first '?', or is the whole target when there is none, and a '+' in it
  // stays a '+'.
  request.path = decode(target.substr(0, question), false);
  // Cleared first, so a second call replaces the params rather than adding to them.
  request.params.clear();
  if (question == std::string_view::npos) return;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    size_t eq = item.find('=');
    std::string key = decode(item.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string() : decode(item.substr(eq + 1), true);
    if (!key.empty()) request.params.emplace_back(std::move(key), std::move(value));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

void HttpResponse::set_header(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }

std::string HttpResponse::header(std::string_view name) const {
  auto it = find(headers, name, true);
  return it == headers.end() ? std::string() : it->second;
}

// The status is left as it is, so it stays 404 unless the caller sets it.
void HttpResponse::set_content(std::string content, const std::string& content_type) {
  body = std::move(content);
  set_header("Content-Type", content_type);
}

void HttpResponse::set_redirect(const std::string& location, int redirect_status) {
  status = redirect_status;
  set_header("Location", location);
}

// The status becomes 200 and `body` is left as it is.
void HttpResponse::set_stream(const std::string& content_type, StreamSource source, std::function<void()> ended) {
  status = 200;
  set_header("Content-Type", content_type);
  stream = std::move(source);
  stream_ended = std::move(ended);
}

}  // namespace ostrel::shell
