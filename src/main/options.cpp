/*
 * Turns argv into Options left to right: flags set booleans, --port takes the next argument or the
 * text after "=", and anything else throws std::invalid_argument.
 */
#include "main/options.hpp"

#include <charconv>
#include <stdexcept>
#include <string>

namespace ostrel::app {

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--sign-in-link") {
      o.sign_in_link = true;
    } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
      // A trailing --port with nothing after it yields an empty value, which from_chars rejects.
      std::string v = a == "--port" ? (i + 1 < argc ? argv[++i] : "") : a.substr(7);
      int port = -1;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      // end must reach the text's end, so "80x" fails; a later --port overrides an earlier one.
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
        throw std::invalid_argument("--port needs a port number (0 to 65535), not \"" + v + "\"");
      }
      o.port = port;
    } else {
      throw std::invalid_argument("unknown argument \"" + a +
                                  "\" (usage: ostrel [--headless] [--port N] | ostrel --headless --sign-in-link)");
    }
  }
  return o;
}

}  // namespace ostrel::app
