#pragma once
// The real binary, headless, tracking the windows of a private Xvfb in a data directory of its
// own: start it, reach its bridge, and read what it stored once it is gone.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/sqlite.hpp"
#include "e2e/running_instance.hpp"
#include "x11/xvfb.hpp"

namespace x11_test {

class RealBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    X11_TEST_START_SESSION(session);
    client = session.client.get();
    client->set_supported(true);
  }

  std::map<std::string, std::string> env() const {
    auto e = dir.env();
    e["DISPLAY"] = session.server->name();
    for (const auto& [k, v] : extra_env) e[k] = v;
    return e;
  }
  // Starts the binary; fails the test when it does not come up.
  std::unique_ptr<e2e::Running> start() {
    auto app = std::make_unique<e2e::Running>(env());
    EXPECT_NE(app->port, 0) << app->child.err();
    return app;
  }
  httplib::Result post(const e2e::Running& app, const std::string& path, const std::string& body = "{}") const {
    httplib::Client c("127.0.0.1", app.port);
    c.set_read_timeout(60, 0);
    return c.Post(path, httplib::Headers{{"X-Ostrel-Token", dir.token()}}, body, "application/json");
  }
  // Input on the test's X server, as a user's hand on the mouse gives: the binary holds back the
  // spans that close while nobody has touched anything, so a test about recording touches first.
  void touch() const {
    const std::string command = "DISPLAY=" + session.server->name() +
                                " xdotool mousemove_relative -- 1 0 >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Read-only, so that looking leaves the files (a write-ahead log among them) as the binary left them.
  ostrel::sqlite::Connection database() const {
    return ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string(),
                                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  }
  int64_t scalar(const std::string& sql) const {
    auto db = database();
    auto st = db.prepare(sql);
    return st.step() ? st.column_int64(0) : -1;
  }
  // Waits until the running binary `app` has stored at least `n` spans.
  bool wait_for_spans(const e2e::Running& /*app*/, int64_t n,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (scalar("SELECT COUNT(*) FROM triggers") >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  Session session;
  XClient* client = nullptr;
  e2e::DataDir dir;
  std::map<std::string, std::string> extra_env;
};

}  // namespace x11_test
