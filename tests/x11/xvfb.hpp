#pragma once
// A private Xvfb and one client on it for display tests (see support/x_server.hpp).
#include <gtest/gtest.h>

#include "support/x_server.hpp"

namespace x11_test {

// A private server with one client on it, as every display test starts.
struct Session {
  enum class Start { ok, no_xvfb, failed };
  std::unique_ptr<Xvfb> server;
  std::unique_ptr<XClient> client;

  Start start() {
    if (!find_xvfb()) return Start::no_xvfb;
    server = std::make_unique<Xvfb>();
    if (!server->ok()) return Start::failed;
    client = std::make_unique<XClient>(server->name());
    return client->ok() ? Start::ok : Start::failed;
  }
};

}  // namespace x11_test

// For a fixture's SetUp: skips when Xvfb is missing, fails when it does not come up.
#define X11_TEST_START_SESSION(session)                                                        \
  do {                                                                                         \
    auto started = (session).start();                                                          \
    if (started == x11_test::Session::Start::no_xvfb) GTEST_SKIP() << "Xvfb is not installed"; \
    ASSERT_EQ(started, x11_test::Session::Start::ok) << "Xvfb did not start";                  \
  } while (0)
