/*
 * Exercises the headless bridge server end to end over loopback. Each test builds a fresh Server,
 * so sessions, codes and recorded calls never carry over from one test to the next. Tests talk to
 * the server through the HTTP client library, or through RawClient sockets when a request must be
 * malformed, unfinished or held open. Server bundles the started bridge with a client and helpers
 * for token calls and one-time-code sign-in; RawClient writes bytes and reads until a marker, a
 * close or a deadline. The cases cover tokens, cookie-plus-key sessions,
 * Host/Origin/Sec-Fetch-Site checks, request framing, size limits, connection caps, event streams,
 * tray items and static assets.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "shell/assets.hpp"

#include "app_fixture.hpp"

using namespace shell_test;

namespace {

// Members initialize in declaration order after the fixture base, so server must be started before
// host and client read its port; moving these fields would read an unstarted server.
struct Server : TestApp {
  BridgeServer& server = frontend->start_server();
  // host is host:port exactly as the server expects it in Host and Origin headers, and tests build
  // those from it.
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  httplib::Client client{"127.0.0.1", server.port()};

  // The credential a program uses: the server's token, the same value the bridge writes to its
  // bridge-token file.
  httplib::Headers token() { return {{"X-Ostrel-Token", server.token()}}; }
  // name is pasted into the path unescaped, so callers pass names that are already URL-encoded,
  // such as plugin%3Aapp%7Cversion.
  httplib::Result ipc(const std::string& name, const std::string& body, httplib::Headers h) {
    return client.Post(("/ipc/" + name).c_str(), h, body, "application/json");
  }
  // A browser signed in with a one-time code: its cookie ("ostrel_session=…") and the key that
  // the sign-in page stores for the page's origin.
  struct Browser {
    // cookie holds only the name=value pair from Set-Cookie, and key holds the 64 hex digits
    // pulled from the sign-in page.
    std::string cookie, key;
    // What a page of ours sends with a call or a stream.
    httplib::Headers own_page() const { return {{"Cookie", cookie}, {"X-Ostrel-Session", key}}; }
  };
  // Trades a code for a session by GET /?code=. A failed request or a non-200 answer returns an
  // empty Browser, so callers check key.empty().
  Browser sign_in(const std::string& code) {
    auto r = client.Get(("/?code=" + code).c_str());
    Browser b;
    if (!r || r->status != 200) return b;
    std::string set = r->get_header_value("Set-Cookie");
    // Keeps the text before the first attribute. If there is no ';', find returns npos and substr
    // keeps the whole header.
    b.cookie = set.substr(0, set.find(';'));
    // The sign-in page embeds the key in a localStorage call; if the page does not match, b.key
    // stays empty.
    static const std::regex stored(R"(localStorage\.setItem\('ostrel:session', '([0-9a-f]{64})'\))");
    std::smatch m;
    if (std::regex_search(r->body, m, stored)) b.key = m[1];
    return b;
  }
  // Uses the printed code, which signs in once per Server; a second call gets the used-code page
  // and an empty Browser.
  Browser sign_in() { return sign_in(server.one_time_code()); }
};

// A plain socket to the bridge, for clients that the HTTP client library cannot play.
struct RawClient {
  // Set to -1 once moved from, so each socket is closed exactly once.
  int fd = -1;
  explicit RawClient(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is recorded as a test failure, but the object is still built.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~RawClient() {
    if (fd >= 0) ::close(fd);
  }
  // Declaring this move constructor removes the implicit copy; vector<RawClient> relies on it to
  // grow, and clearing o.fd stops the old object from closing the moved socket.
  RawClient(RawClient&& o) noexcept : fd(o.fd) { o.fd = -1; }
  void send(const std::string& bytes) const {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. The check also
    // requires that one send writes every byte.
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // Reads until `until` shows up, the peer closes, or the time is up; everything read.
  std::string read(const std::string& until, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // received accumulates across calls and is searched whole. A later read therefore sees earlier
    // bytes and returns at once if until is already there: after reading a stream's head, a read
    // for an event also searches the head.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received.find(until) == std::string::npos) {
      // The time left is recomputed on each pass, so the total wait stays within timeout however
      // many chunks arrive.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      // Stops on timeout, on a poll error, or when no data came in time; the caller gets what was
      // read so far, without until.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // recv returns 0 when the peer has closed, and errors are treated the same. closed lets
      // tests tell a server hang-up from a timeout.
      if (n <= 0) {
        closed = true;
        break;
      }
      received.append(buf, static_cast<size_t>(n));
    }
    return received;
  }
  std::string received;
  bool closed = false;
};

}  // namespace

TEST(BridgeServer, WritesTheTokenFilePrivately) {
  Server s;
  auto file = s.dir / "bridge-token";
  std::ifstream in(file);
  std::string token;
  in >> token;
  EXPECT_EQ(token, s.server.token());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits, so the file must be readable and writable by
  // its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(s.server.address(), "http://" + s.host + "/?code=" + s.server.one_time_code());
}

TEST(BridgeServer, CallsWithTheToken) {
  Server s;
  auto r = s.ipc("echo", R"({"x":[1,2]})", s.token());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Compared as parsed JSON, so whitespace and key order in the echoed body do not matter.
  EXPECT_EQ(json::parse(r->body), json::parse(R"({"x":[1,2]})"));

  // Records keep their field order on the wire.
  r = s.ipc("record", "{}", s.token());
  // Compared as raw text, unlike the echo above, because the order of the fields is what is being
  // checked.
  EXPECT_EQ(r->body, R"({"name":"x","id":2,"categoryId":1})");

  r = s.ipc("fail", "{}", s.token());
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body), "it failed");

  // Sent with an empty body: the 400 comes from the unknown name, and the error text is a JSON
  // string naming it.
  r = s.ipc("nope", "", s.token());
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body), "Command nope not found");

  // Plugin names travel URL-encoded.
  r = s.ipc("plugin%3Aapp%7Cversion", "", s.token());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body), "0.17.26");
  r = s.ipc("plugin%3Astore%7Cclear", "", s.token());
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body), "Command plugin:store|clear not allowed by ACL");

  // Malformed JSON, a top-level array and a top-level string are each refused with a JSON string;
  // object bodies, and the empty body above, got through.
  for (auto bad : {"{", "[1]", "\"text\""}) {
    r = s.ipc("echo", bad, s.token());
    EXPECT_EQ(r->status, 400) << bad;
    EXPECT_TRUE(json::parse(r->body).is_string());
  }
}

TEST(BridgeServer, RefusesWhatIsNotOurs) {
  Server s;
  // Cleared first, so the check after the loop counts only the calls these cases made.
  s.own_calls.clear();
  struct Case {
    const char* what;
    httplib::Headers headers;
  } cases[] = {
      {"no credentials", {}},
      {"wrong token", {{"X-Ostrel-Token", "00" + s.server.token().substr(2)}}},
      {"empty token", {{"X-Ostrel-Token", ""}}},
      {"foreign host",
       {{"X-Ostrel-Token", s.server.token()}, {"Host", "evil.example:" + std::to_string(s.server.port())}}},
      {"other port", {{"X-Ostrel-Token", s.server.token()}, {"Host", "127.0.0.1:1"}}},
      {"foreign origin", {{"X-Ostrel-Token", s.server.token()}, {"Origin", "http://evil.example"}}},
      {"null origin", {{"X-Ostrel-Token", s.server.token()}, {"Origin", "null"}}},
      {"cookie forged", {{"Cookie", "ostrel_session=" + s.server.token()}}},
      {"second host", {{"X-Ostrel-Token", s.server.token()}, {"Host", s.host}, {"Host", "evil.example"}}},
      {"second host, the same", {{"X-Ostrel-Token", s.server.token()}, {"Host", s.host}, {"Host", s.host}}},
      {"second origin",
       {{"X-Ostrel-Token", s.server.token()}, {"Origin", "http://" + s.host}, {"Origin", "http://evil.example"}}},
      {"second origin, the same",
       {{"X-Ostrel-Token", s.server.token()}, {"Origin", "http://" + s.host}, {"Origin", "http://" + s.host}}},
  };
  // Every credential set is tried on a call, on a page and on the event stream, and all three must
  // give 403.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = s.ipc("echo", "{}", c.headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    auto page = s.client.Get("/", c.headers);
    EXPECT_EQ(page->status, 403);
    auto events = s.client.Get("/events", c.headers);
    EXPECT_EQ(events->status, 403);
  }
  EXPECT_TRUE(s.own_calls.empty());
  // Our own origin is fine.
  auto r = s.ipc("echo", "{}", {{"X-Ostrel-Token", s.server.token()}, {"Origin", "http://" + s.host}});
  EXPECT_EQ(r->status, 200);
}

TEST(BridgeServer, OneTimeCodeSignsInOneBrowserOnce) {
  Server s;
  // A well-formed but unknown code of 64 'a's is refused, and the refusal page names the command
  // that prints a new link.
  auto bad = s.client.Get(("/?code=" + std::string(64, 'a')).c_str());
  EXPECT_EQ(bad->status, 403);
  EXPECT_NE(bad->body.find("ostrel --headless --sign-in-link"), std::string::npos);

  auto r = s.client.Get(("/?code=" + s.server.one_time_code()).c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  EXPECT_NE(r->body.find("location.replace('/')"), std::string::npos);
  std::string cookie = r->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  std::string pair = cookie.substr(0, cookie.find(';'));
  // The cookie carries a value, not just a name.
  EXPECT_NE(pair, "ostrel_session=");
  // The key the page stores is not the cookie.
  static const std::regex stored(R"(localStorage\.setItem\('ostrel:session', '([0-9a-f]{64})'\))");
  std::smatch key;
  ASSERT_TRUE(std::regex_search(r->body, key, stored)) << r->body;
  // The key must not appear inside the cookie pair, so knowing the cookie does not give away the
  // key.
  EXPECT_EQ(pair.find(key[1].str()), std::string::npos);
  Server::Browser browser{pair, key[1]};

  // A page needs only the cookie; a call needs the cookie plus the key, as own_page sends them.
  auto page = s.client.Get("/settings", {{"Cookie", pair}});
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  EXPECT_NE(page->body.find("settings"), std::string::npos);
  EXPECT_EQ(s.ipc("echo", "{}", browser.own_page())->status, 200);
  // The logged-in page reloads, also from the address it was first opened with.
  auto again = s.client.Get(("/?code=" + s.server.one_time_code()).c_str(), {{"Cookie", pair}});
  // Reloading the first address with a valid cookie answers 303, not the used-code page.
  EXPECT_EQ(again->status, 303);
  EXPECT_EQ(s.client.Get("/", {{"Cookie", pair}})->status, 200);

  // The code was used: a second browser, or this one without its cookie (restarted), gets a
  // page in words that says how to get a new address.
  httplib::Client other("127.0.0.1", s.server.port());
  auto used = other.Get(("/?code=" + s.server.one_time_code()).c_str());
  EXPECT_EQ(used->status, 403);
  EXPECT_EQ(used->get_header_value("Content-Type"), "text/html");
  EXPECT_FALSE(used->has_header("Set-Cookie"));
  EXPECT_NE(used->body.find("This sign-in link has been used"), std::string::npos);
  EXPECT_NE(used->body.find("ostrel --headless --sign-in-link"), std::string::npos);
  auto unsigned_page = other.Get("/settings");
  EXPECT_EQ(unsigned_page->status, 403);
  EXPECT_NE(unsigned_page->body.find("not signed in"), std::string::npos);

  // Signing in again with a fresh address replaces the browser's session: the old cookie and
  // key are good no more, the new ones are.
  std::string fresh = s.server.fresh_sign_in_address();
  // Takes the path from /?code= onward. Sent with the old cookie, the new code still yields a new
  // session.
  auto renewed = s.client.Get(fresh.substr(fresh.find("/?code=")).c_str(), {{"Cookie", pair}});
  ASSERT_EQ(renewed->status, 200);
  std::string renewed_pair = renewed->get_header_value("Set-Cookie");
  renewed_pair = renewed_pair.substr(0, renewed_pair.find(';'));
  std::smatch renewed_key;
  ASSERT_TRUE(std::regex_search(renewed->body, renewed_key, stored));
  // Once the session is replaced, the old browser's cookie and key are refused.
  EXPECT_EQ(s.ipc("echo", "{}", browser.own_page())->status, 403);
  EXPECT_EQ(s.ipc("echo", "{}", {{"Cookie", renewed_pair}, {"X-Ostrel-Session", renewed_key[1].str()}})->status, 200);
}

TEST(BridgeServer, TheCookieAloneCallsNothingAndOnlyOurPagesUseTheSession) {
  Server s;
  auto browser = s.sign_in();
  ASSERT_FALSE(browser.key.empty());
  auto second = s.sign_in(s.server.fresh_sign_in_address().substr(s.server.address().find("code=") + 5));
  ASSERT_FALSE(second.key.empty());
  // The session's own stream, open throughout.
  RawClient own(s.server.port());
  // Opened before the cases run; the check at the end shows that none of the refused requests
  // closed it.
  own.send("GET /events HTTP/1.1\r\nHost: " + s.host + "\r\nCookie: " + browser.cookie +
           "\r\nX-Ostrel-Session: " + browser.key + "\r\nSec-Fetch-Site: same-origin\r\n\r\n");
  // rfind(x, 0) == 0 is a starts-with test: the answer must begin with the 200 status line.
  ASSERT_EQ(own.read("\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
  s.own_calls.clear();

  // Adds extra to a copy of base. httplib::Headers is a multimap, so a repeated name adds a second
  // header instead of replacing the first; the last case relies on that.
  auto with = [&](httplib::Headers extra, httplib::Headers base) {
    for (auto& h : extra) base.insert(h);
    return base;
  };
  const httplib::Headers cookie{{"Cookie", browser.cookie}};
  struct Case {
    const char* what;
    httplib::Headers headers;
    int call, page;  // the statuses of a call (and of a stream, a tray item), and of a page
  } cases[] = {
      {"cookie and key", browser.own_page(), 200, 200},
      {"cookie and key from our page", with({{"Sec-Fetch-Site", "same-origin"}}, browser.own_page()), 200, 200},
      {"the cookie alone (replayed, or sent to an <img>)", cookie, 403, 200},
      {"the cookie with no key", with({{"X-Ostrel-Session", ""}}, cookie), 403, 200},
      {"the cookie with its own value as the key", with({{"X-Ostrel-Session", browser.cookie.substr(15)}}, cookie), 403,
       200},
      {"the cookie with another session's key", with({{"X-Ostrel-Session", second.key}}, cookie), 403, 200},
      {"a key with no cookie", {{"X-Ostrel-Session", browser.key}}, 403, 403},
      {"started by a page on another port", with({{"Sec-Fetch-Site", "same-site"}}, browser.own_page()), 403, 403},
      {"started by another site", with({{"Sec-Fetch-Site", "cross-site"}}, browser.own_page()), 403, 403},
      {"started by the user: pages only", with({{"Sec-Fetch-Site", "none"}}, browser.own_page()), 403, 200},
      {"a second Sec-Fetch-Site",
       with({{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "same-site"}}, browser.own_page()), 403, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.ipc("echo", "{}", c.headers)->status, c.call);
    // An unknown tray item answers 404 when the request is let in and 403 when it is not, which
    // shows how the check went without picking any item.
    EXPECT_EQ(s.client.Post("/tray/main/nope", c.headers, "", "application/json")->status, c.call == 200 ? 404 : 403);
    EXPECT_EQ(s.client.Get("/settings", c.headers)->status, c.page);
    // Streams are read on raw sockets: a stream let in does not end.
    RawClient stream(s.server.port());
    // Each case sends its own headers on a fresh socket; only the status line is read, and the
    // socket closes at the end of the loop body.
    std::string head = "GET /events HTTP/1.1\r\nHost: " + s.host + "\r\n";
    for (const auto& [name, value] : c.headers) head += name + ": " + value + "\r\n";
    stream.send(head + "\r\n");
    EXPECT_EQ(stream.read("\r\n\r\n").rfind("HTTP/1.1 " + std::to_string(c.call), 0), 0u);
  }
  // Only the two cases with cookie, key and an allowed Sec-Fetch-Site reached a command.
  EXPECT_EQ(s.own_calls, std::vector<std::string>(2, "echo"));

  // Twenty streams asked for with the cookie alone (<img> on another port) end none of the
  // session's own.
  std::vector<RawClient> images;
  // All twenty refused streams stay open in images while the event below is sent to the session's
  // stream.
  for (int i = 0; i < 20; ++i) {
    images.emplace_back(s.server.port());
    images.back().send("GET /events?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: " + s.host +
                       "\r\nCookie: " + browser.cookie + "\r\nSec-Fetch-Site: same-site\r\n\r\n");
    EXPECT_EQ(images.back().read("\r\n\r\n").rfind("HTTP/1.1 403", 0), 0u);
  }
  // After all these refusals, the event must still reach the first stream, which must not have
  // been closed.
  s.app->handle().emit("newWindowData", 5);
  EXPECT_NE(own.read("event: newWindowData\ndata: 5\n\n").find("data: 5"), std::string::npos);
  EXPECT_FALSE(own.closed);
}

TEST(BridgeServer, NoAnswerMayBeFramed) {
  Server s;
  auto browser = s.sign_in();
  std::vector<std::pair<const char*, httplib::Result>> answers;
  answers.emplace_back("a page", s.client.Get("/settings", {{"Cookie", browser.cookie}}));
  answers.emplace_back("a call", s.ipc("echo", "{}", browser.own_page()));
  answers.emplace_back("a refused page", s.client.Get("/settings"));
  answers.emplace_back("a refused call", s.ipc("echo", "{}", {}));
  answers.emplace_back("a used code", s.client.Get(("/?code=" + s.server.one_time_code()).c_str()));
  answers.emplace_back("a missing file", s.client.Get("/nope.png", {{"Cookie", browser.cookie}}));
  // 2 << 20 is 2 MiB of spaces, larger than the 1 MiB body limit checked elsewhere in this file.
  answers.emplace_back("a body too large", s.ipc("echo", std::string(2 << 20, ' '), s.token()));
  for (const auto& [what, r] : answers) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
  }
}

TEST(BridgeServer, FreshSignInAddressesEachSignInOnce) {
  Server s;
  // Asked for from threads of their own, as a second start asks the running one.
  std::vector<std::string> fresh(8);
  std::vector<std::thread> askers;
  // Eight threads call the frontend at once, each writing only its own slot. fresh must not grow
  // while they run, because the lambdas hold references into it.
  for (auto& a : fresh) askers.emplace_back([&] { a = s.frontend->fresh_sign_in_address(); });
  for (auto& t : askers) t.join();
  std::set<std::string> distinct(fresh.begin(), fresh.end());
  EXPECT_EQ(distinct.size(), fresh.size());
  const std::string prefix = "http://" + s.host + "/?code=";
  // Each call uses a new client with no cookie. The substr starts at prefix.size() minus the 7
  // characters of "/?code=", which is where the path begins.
  auto exchange = [&](const std::string& address) {
    EXPECT_EQ(address.rfind(prefix, 0), 0u) << address;
    httplib::Client browser("127.0.0.1", s.server.port());
    return browser.Get(address.substr(prefix.size() - std::string("/?code=").size()).c_str())->status;
  };
  for (const auto& a : fresh) {
    SCOPED_TRACE(a);
    EXPECT_EQ(exchange(a), 200);
    EXPECT_EQ(exchange(a), 403);
  }
  // The printed address is one more of them, still good after the others were used.
  EXPECT_EQ(exchange(s.server.address()), 200);
  EXPECT_EQ(exchange(s.server.address()), 403);

  // Only the latest codes stay open: one asked for before 16 others is good no more.
  std::string stale = s.server.fresh_sign_in_address();
  for (int i = 0; i < 16; ++i) fresh.push_back(s.server.fresh_sign_in_address());
  EXPECT_EQ(exchange(stale), 403);
  EXPECT_EQ(exchange(fresh.back()), 200);
}

TEST(BridgeServer, EventsStreamAsServerSentEvents) {
  Server s;
  httplib::Client sse("127.0.0.1", s.server.port());
  // A 5 s read timeout ends the Get even if no event ever arrives, so the join cannot hang.
  sse.set_read_timeout(5, 0);
  // Written by the reader thread only; the emitting loop watches `done`, and reads the text after the join.
  std::string received;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // Returning false stops the download, which ends Get and lets the thread finish once
    // newWindowData has been seen.
    sse.Get("/events", s.token(), [&](const char* data, size_t n) {
      received.append(data, n);
      if (received.find("event: newWindowData") != std::string::npos) done = true;
      return !done;
    });
  });
  // The stream registers its queue when it starts: emit until it shows up (for up to 20 s).
  for (int i = 0; i < 400 && !done; ++i) {
    s.app->handle().emit("updateData");
    s.app->handle().emit("newWindowData", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // After the join, received is read on this thread without a race.
  reader.join();
  // updateData is emitted with no payload and goes out as data: null.
  EXPECT_NE(received.find("event: updateData\ndata: null\n\n"), std::string::npos);
  EXPECT_NE(received.find("event: newWindowData\ndata: 0\n\n"), std::string::npos);
}

TEST(BridgeServer, TrayItemsArePickedThroughTheBridge) {
  Server s;
  auto tray = s.app->handle().tray_by_id("main");
  tray->set_menu({MenuItem::item("toggle", "Open Dashboard")}, nullptr);
  // With the token, a known item answers 200 and an unknown one 404; with no credential, the
  // request is refused with 403 before the item is looked up.
  EXPECT_EQ(s.client.Post("/tray/main/toggle", s.token(), "", "application/json")->status, 200);
  EXPECT_EQ(s.client.Post("/tray/main/nope", s.token(), "", "application/json")->status, 404);
  EXPECT_EQ(s.client.Post("/tray/main/toggle", "", "application/json")->status, 403);
}

TEST(BridgeServer, BodiesThatAreNotArgumentsAreRefusedClearly) {
  Server s;
  s.own_calls.clear();
  auto repeat = [](const std::string& t, size_t n) {
    std::string r;
    r.reserve(t.size() * n);
    for (size_t i = 0; i < n; ++i) r += t;
    return r;
  };
  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* text;  // in the answer's string
  };
  const Case cases[] = {
      {"objects 70,000 deep inside an object", "{\"a\":" + repeat("{\"a\":", 70000) + "1" + repeat("}", 70001), 400,
       "nested deeper than 64 levels"},
      {"arrays 200,000 deep inside an object", "{\"a\":" + repeat("[", 200000) + repeat("]", 200000) + "}", 400,
       "nested deeper than 64 levels"},
      {"invalid UTF-8 in a string", "{\"keyword\":\"a\xFF\xFEz\"}", 400, "not valid UTF-8"},
      {"a lone surrogate", "{\"keyword\":\"\\ud800\"}", 400, "not valid UTF-8"},
      {"a number out of range", "{\"id\":1e400}", 400, "out of range"},
      {"cut short", "{\"id\":", 400, "invalid JSON body"},
      {"2 MiB", "{\"a\":\"" + std::string(2 << 20, 'x') + "\"}", 413, "larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = s.ipc("echo", c.body, s.token());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    // With exceptions turned off, a non-JSON answer parses to a discarded value, so it fails the
    // is_string check instead of throwing.
    auto answer = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(answer.is_string()) << r->body.substr(0, 200);
    EXPECT_NE(answer.get<std::string>().find(c.text), std::string::npos) << answer;
  }
  // Nesting within the bound still arrives whole.
  std::string deep = repeat("[", 60) + repeat("]", 60);
  auto r = s.ipc("echo", "{\"a\":" + deep + "}", s.token());
  EXPECT_EQ(r->status, 200);
  // The dump equals the input, so nothing was cut or reshaped.
  EXPECT_EQ(json::parse(r->body)["a"].dump(), deep);
  // A command name that is not UTF-8 is echoed in its answer without failing it.
  r = s.ipc("%FF", "{}", s.token());
  EXPECT_EQ(r->status, 400);
  EXPECT_TRUE(json::parse(r->body).is_string());
  // Only the nesting-within-bound call and the 0xFF name reached a command; none of the refused
  // bodies did.
  EXPECT_EQ(s.own_calls, (std::vector<std::string>{"echo", "\xFF"}));
}

TEST(BridgeServer, RequestHeadsThatCannotBeReadWholeAreRefused) {
  Server s;
  std::string token = "X-Ostrel-Token: " + s.server.token() + "\r\n";
  // Left without the blank line, so each case appends its own headers and body.
  std::string start = "POST /ipc/echo HTTP/1.1\r\nHost: " + s.host + "\r\n" + token;
  struct Case {
    const char* what;
    std::string request;
    const char* status_line;
  };
  const Case cases[] = {
      {"chunked body", start + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", "HTTP/1.1 411"},
      {"two lengths", start + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{} ", "HTTP/1.1 400"},
      {"head over 16 KiB", start + "X-Pad: " + std::string(20000, 'p') + "\r\n\r\n", "HTTP/1.1 431"},
      {"body declared over 1 MiB", start + "Content-Length: 5000000\r\n\r\n{", "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new socket per case, since the server may close the connection after refusing.
    RawClient raw(s.server.port());
    raw.send(c.request);
    std::string answer = raw.read("\r\n\r\n");
    EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << answer.substr(0, 80);
  }
  EXPECT_TRUE(s.own_calls.empty());
  // A client that asks before it sends its body is told to go on, once.
  RawClient raw(s.server.port());
  raw.send(start + "Expect: 100-continue\r\nContent-Length: 7\r\n\r\n");
  // Exactly one interim 100 answer comes before the body is sent.
  EXPECT_EQ(raw.read("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  raw.send("{\"x\":1}");
  std::string answer = raw.read("{\"x\":1}");
  // Searching from offset 10 skips the first "100 Continue", which starts at index 9 of the
  // accumulated text, so only a second one would be found.
  EXPECT_EQ(answer.find("100 Continue", 10), std::string::npos);
  EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos);
}

TEST(BridgeServer, IdleAndSlowClientsAndEventStreamsDoNotHoldUpCommands) {
  Server s;
  auto browser = s.sign_in();
  ASSERT_FALSE(browser.key.empty());
  std::vector<RawClient> idle, slow;
  // 200 connections that never send anything, and 10 below whose heads never end.
  for (int i = 0; i < 200; ++i) idle.emplace_back(s.server.port());
  for (int i = 0; i < 10; ++i) {
    slow.emplace_back(s.server.port());
    slow.back().send("GET / HTTP/1.1\r\nHost: " + s.host + "\r\nX-Slow");  // never finished
  }
  // 20 streams of the browser session (as many tabs and reloads) and 20 of a program.
  const size_t kCap = 16;
  std::vector<RawClient> tabs, programs;
  for (int i = 0; i < 20; ++i) {
    // Each round opens one tab stream and one program stream, so the two lists grow in step.
    for (auto [list, credential] :
         {std::pair{&tabs, "Cookie: " + browser.cookie + "\r\nX-Ostrel-Session: " + browser.key},
          std::pair{&programs, "X-Ostrel-Token: " + s.server.token()}}) {
      list->emplace_back(s.server.port());
      list->back().send("GET /events HTTP/1.1\r\nHost: " + s.host + "\r\n" + credential + "\r\n\r\n");
      ASSERT_EQ(list->back().read("\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
    }
  }

  // The command and the page must each answer within 1 s despite all the held connections.
  auto started = std::chrono::steady_clock::now();
  auto r = s.ipc("echo", R"({"x":1})", s.token());
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_LT(took, std::chrono::seconds(1));
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(s.client.Get("/settings", {{"Cookie", browser.cookie}})->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  // Each credential keeps its newest streams; the oldest ones beyond the cap were ended, and
  // every stream still open gets the events.
  s.app->handle().emit("newWindowData", 7);
  for (auto* list : {&tabs, &programs}) {
    for (size_t i = 0; i < list->size(); ++i) {
      SCOPED_TRACE(i);
      auto& c = (*list)[i];
      std::string got = c.read("event: newWindowData\ndata: 7\n\n");
      // For the oldest four, read returns once the server has closed them, and no event may have
      // arrived first.
      if (i < list->size() - kCap) {
        EXPECT_TRUE(c.closed);
        EXPECT_EQ(got.find("newWindowData"), std::string::npos);
      } else {
        EXPECT_NE(got.find("event: newWindowData\ndata: 7\n\n"), std::string::npos);
      }
    }
  }
}

TEST(BridgeServer, StaticFilesGoOutAsStoredAndBuiltFilesAreCachedForGood) {
  Server s;
  // Keeps bodies as sent, so the encoding header and the raw bytes can be checked.
  s.client.set_decompress(false);
  auto h = [&](const char* accept) {
    httplib::Headers r = s.token();
    // An empty string sends no Accept-Encoding header at all.
    if (*accept) r.emplace("Accept-Encoding", accept);
    return r;
  };
  // Brotli is chosen when it is offered alongside others; the body is decoded with the shell's own
  // brotli_decode to check it.
  auto r = s.client.Get("/_app/immutable/entry/start.js", h("gzip, deflate, br"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/javascript");
  EXPECT_EQ(ostrel::shell::brotli_decode(r->body), "export {};");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");

  // No header, gzip only, or br refused with q=0 each get the plain file.
  for (auto accept : {"", "gzip", "br;q=0"}) {
    SCOPED_TRACE(accept);
    r = s.client.Get("/_app/immutable/entry/start.js", h(accept));
    EXPECT_FALSE(r->has_header("Content-Encoding"));
    EXPECT_EQ(r->body, "export {};");
  }
  // Pages and answers are not cached for good, and no answer is compressed on the way out.
  r = s.client.Get("/settings", h("br"));
  EXPECT_FALSE(r->has_header("Content-Encoding"));
  EXPECT_EQ(r->get_header_value("Cache-Control").find("immutable"), std::string::npos);
  // A missing built file is answered by the entry page, which must not be kept for good.
  r = s.client.Get("/_app/immutable/entry/gone.js", h("br"));
  EXPECT_NE(r->body.find("entry"), std::string::npos);
  EXPECT_EQ(r->get_header_value("Cache-Control").find("immutable"), std::string::npos);
  // 4000 spaces before {} make a compressible body; the answer still goes out uncompressed, and
  // echo returns just {}.
  r = s.client.Post("/ipc/echo", h("br"), std::string(4000, ' ') + "{}", "application/json");
  EXPECT_FALSE(r->has_header("Content-Encoding"));
  EXPECT_EQ(r->body, "{}");
}
