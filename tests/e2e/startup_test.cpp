// The real binary in a temporary data directory: start-up to schema level 21, the loopback
// bridge, one instance per data directory, the exit statuses and messages, and clean ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/sqlite.hpp"
#include "child_process.hpp"
#include "running_instance.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::DataDir;
using e2e::Running;

TEST(StartUp, HeadlessServesTheBridgeOnAFreshDatabase) {
  DataDir dir;
  Running app(dir);
  ASSERT_NE(app.port, 0) << app.child.out() << app.child.err();

  {
    auto db = ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string());
    EXPECT_EQ(db.user_version(), 21);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir.path / "bridge-token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  httplib::Client client("127.0.0.1", app.port);
  httplib::Headers token{{"X-Ostrel-Token", dir.token()}};
  auto r = client.Post("/ipc/select_categories", token, "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body.front(), '[');
  r = client.Post("/ipc/plugin%3Aapp%7Cversion", token, "{}", "application/json");
  EXPECT_EQ(r->body, "\"0.17.26\"");
  r = client.Post("/ipc/plugin%3Astore%7Cclear", token, "{}", "application/json");
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, "\"Command plugin:store|clear not allowed by ACL\"");
  EXPECT_EQ(client.Post("/ipc/select_categories", "{}", "application/json")->status, 403);

  // The printed code signs in once; a second time it gets a page that says how to sign in again.
  auto page = client.Get(("/?code=" + app.code).c_str());
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(page->has_header("Set-Cookie"));
  auto used = client.Get(("/?code=" + app.code).c_str());
  EXPECT_EQ(used->status, 403);
  EXPECT_NE(used->body.find("ostrel --headless --sign-in-link"), std::string::npos);

  // A second start on the same data directory starts no second instance: it says where the
  // running one listens.
  e2e::Child second({"--headless"}, dir.env());
  EXPECT_EQ(second.exit_code(20s), 0) << second.err();
  EXPECT_NE(second.out().find("Ostrel is already running for the data directory " + dir.path.string() +
                              " and listening on http://127.0.0.1:" + std::to_string(app.port) + "/"),
            std::string::npos)
      << second.out() << second.err();

  // SIGTERM ends it cleanly: the database is closed (no write-ahead log left), the token is gone.
  app.child.signal(SIGTERM);
  EXPECT_EQ(app.child.exit_code(20s), 0) << app.child.err();
  EXPECT_FALSE(fs::exists(dir.path / "bridge-token"));
  EXPECT_FALSE(fs::exists(dir.path / ".sqlite3-wal"));

  // And the directory is free again: the next start runs no migration and serves.
  Running again(dir);
  EXPECT_NE(again.port, 0) << again.child.err();
  again.child.signal(SIGINT);
  EXPECT_EQ(again.child.exit_code(20s), 0);
}

TEST(StartUp, TrayItemsOpenTheDashboardAndQuit) {
  DataDir dir;
  Running app(dir);
  ASSERT_NE(app.port, 0) << app.child.err();
  httplib::Headers token{{"X-Ostrel-Token", dir.token()}};

  httplib::Client sse("127.0.0.1", app.port);
  sse.set_read_timeout(10, 0);
  std::string events;
  std::thread reader([&] {
    sse.Get("/events", token, [&](const char* d, size_t n) {
      events.append(d, n);
      return events.find("event: updateData") == std::string::npos;
    });
  });
  httplib::Client client("127.0.0.1", app.port);
  EXPECT_TRUE(client.Post("/ipc/plugin%3Awindow%7Chide", token, "{}", "application/json"));
  EXPECT_EQ(client.Post("/ipc/plugin%3Awindow%7Cis_visible", token, "{}", "application/json")->body, "false");
  for (int i = 0; i < 200 && events.find("updateData") == std::string::npos; ++i) {
    client.Post("/tray/main/toggle", token, "", "application/json");
    std::this_thread::sleep_for(100ms);
  }
  reader.join();
  EXPECT_NE(events.find("event: updateData\ndata: null"), std::string::npos);
  EXPECT_EQ(client.Post("/ipc/plugin%3Awindow%7Cis_visible", token, "{}", "application/json")->body, "true");

  client.Post("/tray/main/quit", token, "", "application/json");
  EXPECT_EQ(app.child.exit_code(20s), 0) << app.child.err();
}

TEST(StartUp, ExitStatusesAndMessages) {
  {
    DataDir dir;
    e2e::Child bad({"--headless", "--frobnicate"}, dir.env());
    EXPECT_EQ(bad.exit_code(20s), 1);
    EXPECT_NE(bad.err().find("Error: unknown argument \"--frobnicate\""), std::string::npos) << bad.err();
  }
  {
    // A database from a newer version: the start-up fails and the file is left as it was.
    DataDir dir;
    {
      auto db = ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string());
      db.execute_batch("CREATE TABLE t(x); PRAGMA user_version = 22;");
    }
    e2e::Child newer({"--headless"}, dir.env());
    EXPECT_EQ(newer.exit_code(20s), 101);
    EXPECT_NE(newer.err().find("Failed to setup app: error encountered during setup hook: "), std::string::npos)
        << newer.err();
    auto db = ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string());
    EXPECT_EQ(db.user_version(), 22);
    EXPECT_FALSE(fs::exists(dir.path / "bridge-token")) << "no token invites a program to a start that failed";
  }
  {
    // A damaged database file (cut short by a full disk or a copy that stopped, or overwritten):
    // the start is refused before anything runs, the message names the file and what to do, and
    // the file is left byte for byte as it was.
    struct Case {
      const char* name;
      std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
        {"overwritten", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(8192, 'z'); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      DataDir dir;
      const fs::path file = dir.path / ".sqlite3";
      {
        auto db = ostrel::sqlite::Connection::open(file.string());
        db.execute_batch("PRAGMA journal_mode = DELETE; CREATE TABLE pad(x);");
        for (int i = 0; i < 200; ++i) db.execute_batch("INSERT INTO pad VALUES (randomblob(1000))");
      }
      c.damage(file);
      std::ifstream in(file, std::ios::binary);
      const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      e2e::Child child({"--headless"}, dir.env());
      EXPECT_EQ(child.exit_code(20s), 1) << child.err();
      for (const std::string& words : {"Error: The database file " + file.string() + " is damaged (",
                                       std::string("move it aside"), std::string("import a database you exported")})
        EXPECT_NE(child.err().find(words), std::string::npos) << child.err();
      EXPECT_EQ(child.err().find("panicked"), std::string::npos) << child.err();
      std::ifstream again(file, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
      EXPECT_FALSE(fs::exists(dir.path / "bridge-token"));
    }
  }
  {
    // A data directory that cannot exist (its parent is a file).
    DataDir dir;
    std::ofstream(dir.path / "file") << "x";
    auto env = dir.env();
    env["OSTREL_DATA_DIR"] = (dir.path / "file" / "data").string();
    e2e::Child child({"--headless"}, env);
    EXPECT_EQ(child.exit_code(20s), 1);
    EXPECT_NE(child.err().find("Error: "), std::string::npos) << child.err();
  }
  {
    // The port is taken: an error before the loop.
    DataDir dir;
    httplib::Server blocker;
    blocker.set_socket_options([](socket_t) {});
    int port = blocker.bind_to_any_port("127.0.0.1");
    e2e::Child child({"--headless", "--port", std::to_string(port)}, dir.env());
    EXPECT_EQ(child.exit_code(20s), 1);
    EXPECT_NE(child.err().find("Error: cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << child.err();
  }
}

namespace {

// A loopback port that was free a moment ago.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

TEST(StartUp, TheFirstCommandOnceTheTokenIsThereSeesTheRealDatabase) {
  DataDir dir;
  // An import killed half-way left its staging copies; the next start removes them.
  for (const char* name : {".import-k1lL3d", ".import-k1lL3d-wal"}) std::ofstream(dir.path / name) << "staged";
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    int port = free_port();
    ASSERT_GT(port, 0);
    e2e::Child child({"--headless", "--port", std::to_string(port)}, dir.env());
    // Ask the moment a program could: as soon as the token file is there.
    std::string token;
    for (auto deadline = std::chrono::steady_clock::now() + 20s; token.empty();) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << child.err();
      token = dir.token();
      if (token.empty()) std::this_thread::sleep_for(1ms);
    }
    httplib::Client client("127.0.0.1", port);
    auto r = client.Post("/ipc/select_keywords", {{"X-Ostrel-Token", token}}, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    auto keywords = nlohmann::json::parse(r->body, nullptr, false);
    EXPECT_TRUE(keywords.is_array() && !keywords.empty()) << r->body.substr(0, 200);
    EXPECT_FALSE(fs::exists(dir.path / ".import-k1lL3d"));
    EXPECT_FALSE(fs::exists(dir.path / ".import-k1lL3d-wal"));
    child.signal(SIGTERM);
    EXPECT_EQ(child.exit_code(20s), 0) << child.err();
  }
}

namespace {

// The address a start printed as "Ostrel is listening on ADDRESS": port and code.
std::pair<int, std::string> printed_address(const std::string& out) {
  static const std::regex re(R"(Ostrel is listening on http://127\.0\.0\.1:(\d+)/\?code=([0-9a-f]{64})\n)");
  std::smatch m;
  if (!std::regex_search(out, m, re)) return {0, ""};
  return {std::stoi(m[1]), m[2]};
}

}  // namespace

// Later starts on a data directory that a headless instance holds: the window program (no display
// needed) and a headless start both say where it listens; `--sign-in-link` prints a fresh address
// whose code signs in once, however many were handed out before.
TEST(StartUp, LaterStartsHandOverToTheRunningInstance) {
  DataDir dir;
  Running app(dir);
  ASSERT_NE(app.port, 0) << app.child.err();
  std::string listening = "Ostrel is already running for the data directory " + dir.path.string() +
                          " and listening on http://127.0.0.1:" + std::to_string(app.port) + "/";
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--headless"}}) {
    SCOPED_TRACE(args.empty() ? "window program" : "headless");
    e2e::Child later(args, dir.env());
    EXPECT_EQ(later.exit_code(20s), 0) << later.err();
    EXPECT_NE(later.out().find(listening), std::string::npos) << later.out() << later.err();
  }

  // The printed code is used up; two fresh addresses, each good once, none the same.
  httplib::Client browser("127.0.0.1", app.port);
  ASSERT_EQ(browser.Get(("/?code=" + app.code).c_str())->status, 200);
  std::vector<std::string> codes{app.code};
  for (int i = 0; i < 2; ++i) {
    e2e::Child ask({"--headless", "--sign-in-link"}, dir.env());
    ASSERT_EQ(ask.exit_code(20s), 0) << ask.err();
    auto [port, code] = printed_address(ask.out());
    ASSERT_EQ(port, app.port) << ask.out();
    EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end()) << "a code handed out before";
    codes.push_back(code);
  }
  for (size_t i = 1; i < codes.size(); ++i) {
    SCOPED_TRACE("fresh code " + std::to_string(i));
    httplib::Client other_browser("127.0.0.1", app.port);
    auto first = other_browser.Get(("/?code=" + codes[i]).c_str());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    auto cookie = first->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("ostrel_session="), std::string::npos) << cookie;
    httplib::Client replay("127.0.0.1", app.port);
    auto used = replay.Get(("/?code=" + codes[i]).c_str());
    EXPECT_EQ(used->status, 403) << "a code signs in once";
    EXPECT_FALSE(used->has_header("Set-Cookie"));
  }

  app.child.signal(SIGTERM);
  EXPECT_EQ(app.child.exit_code(20s), 0) << app.child.err();
  EXPECT_FALSE(fs::exists(dir.path / "instance.sock")) << "the socket goes with the instance";
}

TEST(StartUp, LaterStartsWithoutAnAnsweringInstance) {
  {
    // Nothing runs: asking for a sign-in address starts nothing.
    DataDir dir;
    e2e::Child ask({"--headless", "--sign-in-link"}, dir.env());
    EXPECT_EQ(ask.exit_code(20s), 1);
    EXPECT_NE(ask.err().find("Error: Ostrel is not running for the data directory " + dir.path.string()),
              std::string::npos)
        << ask.err();
    EXPECT_FALSE(fs::exists(dir.path / ".sqlite3"));
  }
  {
    // Something holds the lock but does not answer: said, within the connection's wait.
    DataDir dir;
    int fd = ::open((dir.path / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    e2e::Child later({"--headless"}, dir.env());
    EXPECT_EQ(later.exit_code(20s), 1);
    EXPECT_NE(later.err().find("Error: Ostrel is already running for the data directory " + dir.path.string() +
                               " and does not answer"),
              std::string::npos)
        << later.err();
    ::close(fd);
  }
}

TEST(StartUp, ARelaunchedInstanceWaitsForTheOldOneToLetGo) {
  DataDir dir;
  Running old(dir);
  ASSERT_NE(old.port, 0) << old.child.err();
  auto env = dir.env();
  env["OSTREL_RELAUNCHED"] = "1";
  e2e::Child relaunched({"--headless"}, env);
  // While the old one runs, the new one waits instead of giving up.
  EXPECT_EQ(relaunched.read_line_starting("Ostrel is listening on ", 1500ms), "");
  EXPECT_FALSE(relaunched.wait_for_exit(0ms));
  old.child.signal(SIGTERM);
  EXPECT_EQ(old.child.exit_code(20s), 0);
  EXPECT_NE(relaunched.read_line_starting("Ostrel is listening on ", 20s), "") << relaunched.err();
  relaunched.signal(SIGTERM);
  EXPECT_EQ(relaunched.exit_code(20s), 0);
}
