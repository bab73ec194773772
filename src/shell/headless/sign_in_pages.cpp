/*
 * Builds the sign-in answers as whole HTML documents: one stores the session key in the origin's
 * localStorage and moves to the interface, and the other is a refusal whose first paragraph
 * depends on the reason.
 */
#include "shell/headless/sign_in_pages.hpp"

namespace ostrel::shell {
namespace {

// `head` goes after the title and `body` inside <body>, both inserted without escaping.
std::string page(const std::string& head, const std::string& body) {
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Ostrel</title>\n" + head +
         "</head>\n<body>\n" + body + "</body>\n</html>\n";
}

}  // namespace

// The key is spliced unescaped into a single-quoted script string, so it may only hold characters
// such as hex digits. Because of the try, a storage error still leads on to the interface.
std::string signed_in_page(const std::string& key) {
  // location.replace: the address with the used code leaves the tab's history.
  return page("<script>\ntry {\n  localStorage.setItem('" + std::string(kSessionStorageItem) + "', '" + key +
                  "');\n} catch (error) {}\nlocation.replace('/');\n</script>\n",
              "<p>Signing in&hellip; <a href=\"/\">Open Ostrel</a></p>\n"
              "<noscript><p>Ostrel's interface needs JavaScript.</p></noscript>\n");
}

std::string sign_in_refused_page(SignInRefusal why) {
  // Any reason other than UsedLink gets the not-signed-in sentence.
  const char* first = why == SignInRefusal::UsedLink
                          ? "This sign-in link has been used or is no longer valid. Each sign-in link signs in one "
                            "browser, once."
                          : "This browser is not signed in to Ostrel.";
  return page("<style>body { font-family: sans-serif; max-width: 40em; margin: 3em auto; line-height: 1.5; }</style>\n",
              "<h1>Sign in to Ostrel</h1>\n<p>" + std::string(first) +
                  "</p>\n<p>To get a new sign-in link, run this command on the machine where Ostrel runs, as the "
                  "same user:</p>\n<pre><code>ostrel --headless --sign-in-link</code></pre>\n<p>and open the "
                  "address it prints in this browser.</p>\n");
}

}  // namespace ostrel::shell
