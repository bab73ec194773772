#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "app_fixture.hpp"

using namespace shell_test;

namespace {

struct Server : TestApp {
  BridgeServer& server = frontend->start_server();
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  httplib::Client client{"127.0.0.1", server.port()};

  httplib::Headers token() { return {{"X-Ostrel-Token", server.token()}}; }
  httplib::Result ipc(const std::string& name, const std::string& body, httplib::Headers h) {
    return client.Post(("/ipc/" + name).c_str(), h, body, "application/json");
  }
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
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(s.server.address(), "http://" + s.host + "/?code=" + s.server.one_time_code());
}

TEST(BridgeServer, CallsWithTheToken) {
  Server s;
  auto r = s.ipc("echo", R"({"x":[1,2]})", s.token());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body), json::parse(R"({"x":[1,2]})"));

  // Records keep their field order on the wire.
  r = s.ipc("record", "{}", s.token());
  EXPECT_EQ(r->body, R"({"name":"x","id":2,"categoryId":1})");

  r = s.ipc("fail", "{}", s.token());
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body), "it failed");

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

  for (auto bad : {"{", "[1]", "\"text\""}) {
    r = s.ipc("echo", bad, s.token());
    EXPECT_EQ(r->status, 400) << bad;
    EXPECT_TRUE(json::parse(r->body).is_string());
  }
}

TEST(BridgeServer, RefusesWhatIsNotOurs) {
  Server s;
  s.own_calls.clear();
  struct Case {
    const char* what;
    httplib::Headers headers;
  } cases[] = {
      {"no credentials", {}},
      {"wrong token", {{"X-Ostrel-Token", "00" + s.server.token().substr(2)}}},
      {"empty token", {{"X-Ostrel-Token", ""}}},
      {"foreign host", {{"X-Ostrel-Token", s.server.token()}, {"Host", "evil.example:" + std::to_string(s.server.port())}}},
      {"other port", {{"X-Ostrel-Token", s.server.token()}, {"Host", "127.0.0.1:1"}}},
      {"foreign origin", {{"X-Ostrel-Token", s.server.token()}, {"Origin", "http://evil.example"}}},
      {"null origin", {{"X-Ostrel-Token", s.server.token()}, {"Origin", "null"}}},
      {"cookie forged", {{"Cookie", "ostrel_session=" + s.server.token()}}},
  };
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

TEST(BridgeServer, OneTimeCodeBecomesASessionCookieOnce) {
  Server s;
  auto bad = s.client.Get(("/?code=" + std::string(64, 'a')).c_str());
  EXPECT_EQ(bad->status, 403);

  auto r = s.client.Get(("/?code=" + s.server.one_time_code()).c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/");
  std::string cookie = r->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  std::string pair = cookie.substr(0, cookie.find(';'));

  auto page = s.client.Get("/settings", {{"Cookie", pair}});
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  EXPECT_NE(page->body.find("settings"), std::string::npos);
  EXPECT_FALSE(page->has_header("Content-Security-Policy"));
  EXPECT_EQ(s.ipc("echo", "{}", {{"Cookie", pair}})->status, 200);

  // The code was used: a second exchange, from anyone without the cookie, is refused.
  httplib::Client other("127.0.0.1", s.server.port());
  EXPECT_EQ(other.Get(("/?code=" + s.server.one_time_code()).c_str())->status, 403);
}

TEST(BridgeServer, EventsStreamAsServerSentEvents) {
  Server s;
  httplib::Client sse("127.0.0.1", s.server.port());
  sse.set_read_timeout(5, 0);
  std::string received;
  std::atomic<bool> subscribed{false};
  std::thread reader([&] {
    sse.Get("/events", s.token(), [&](const char* data, size_t n) {
      received.append(data, n);
      return received.find("event: newWindowData") == std::string::npos;
    });
  });
  // The stream registers its queue when it starts: emit until it shows up.
  for (int i = 0; i < 100 && received.find("newWindowData") == std::string::npos; ++i) {
    s.app->handle().emit("updateData");
    s.app->handle().emit("newWindowData", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reader.join();
  EXPECT_NE(received.find("event: updateData\ndata: null\n\n"), std::string::npos);
  EXPECT_NE(received.find("event: newWindowData\ndata: 0\n\n"), std::string::npos);
}

TEST(BridgeServer, TrayItemsArePickedThroughTheBridge) {
  Server s;
  auto tray = s.app->handle().tray_by_id("main");
  tray->set_menu({MenuItem::item("toggle", "Open Dashboard")}, nullptr);
  EXPECT_EQ(s.client.Post("/tray/main/toggle", s.token(), "", "application/json")->status, 200);
  EXPECT_EQ(s.client.Post("/tray/main/nope", s.token(), "", "application/json")->status, 404);
  EXPECT_EQ(s.client.Post("/tray/main/toggle", "", "application/json")->status, 403);
}
