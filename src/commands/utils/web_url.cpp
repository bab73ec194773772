#include <cctype>

#include "commands/utils/utils.hpp"

namespace ostrel::commands::utils {

std::optional<std::string> web_url_problem(std::string_view text) {
  // The opener hands its argument to whatever handler the desktop has for the scheme, so anything
  // but a web address could start a local program or open a local file; a leading "-" would be
  // read as an option of the opener.
  if (text.empty()) return "The URL is empty";
  if (text.front() == '-') return "The URL must not begin with \"-\"";
  for (unsigned char ch : text) {
    if (ch <= 0x20 || ch == 0x7f) return "The URL must not contain white space or control characters";
  }
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return "The URL has no scheme";
  std::string scheme;
  for (char ch : text.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (scheme != "http" && scheme != "https") return "Only http and https URLs can be opened";
  auto rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return "The URL has no host";
  auto after_slashes = rest.substr(2);
  auto authority = after_slashes.substr(0, after_slashes.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  auto host = authority;
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return "The URL has a malformed host";
    host = host.substr(0, close + 1);
  } else if (auto port = host.find(':'); port != std::string_view::npos) {
    for (char ch : host.substr(port + 1)) {
      if (!std::isdigit(static_cast<unsigned char>(ch))) return "The URL has a malformed port";
    }
    host = host.substr(0, port);
  }
  if (host.empty() || host == "[]") return "The URL has no host";
  return std::nullopt;
}

}  // namespace ostrel::commands::utils
