// The X server going away under the real binary: headless, tracking waits for the display and
// takes up again when a new server answers on it; the window program, which cannot live without
// its display, stores the time recorded up to the loss and ends, saying why.
#include <signal.h>

#include "x11/real_binary.hpp"

using namespace std::chrono_literals;

namespace {

using DisplayLoss = x11_test::RealBinary;

double seconds_since_epoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// (title, start, end) of every stored span, the instants in seconds since the epoch.
struct Span {
  std::string title;
  double from = 0, to = 0;
};

std::vector<std::string> titles(const std::vector<Span>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.title);
  return out;
}

std::vector<Span> spans(ostrel::sqlite::Connection db) {
  std::vector<Span> out;
  auto st = db.prepare(
      "SELECT title, (julianday(date_from) - 2440587.5) * 86400.0, (julianday(date_to) - 2440587.5) * 86400.0 "
      "FROM triggers ORDER BY id");
  while (st.step())
    out.push_back({st.column_is_null(0) ? "NULL" : st.column_text(0), st.column_double(1), st.column_double(2)});
  return out;
}

}  // namespace

TEST_F(DisplayLoss, HeadlessTrackingComesBackWithTheDisplay) {
  auto app = start();
  ASSERT_NE(app->port, 0);
  client->activate(client->create("zedit", "Zedit", 7701, "before the loss"));
  std::this_thread::sleep_for(2s);
  const auto lost = std::chrono::system_clock::now();
  session.client->close();  // this test's own connection would end it at the loss
  session.server->stop(/*hard=*/true);
  EXPECT_TRUE(app->child.wait_for_err("lost the X display " + session.server->name(), 10s)) << app->child.err();
  std::this_thread::sleep_for(3s);  // nothing of this is booked

  ASSERT_TRUE(session.server->restart());
  x11_test::XClient again(session.server->name());
  ASSERT_TRUE(again.ok());
  again.set_supported(true);
  again.activate(again.create("qterm", "Qterm", 7702, "after the return"));
  EXPECT_TRUE(app->child.wait_for_err("X display " + session.server->name() + " back", 10s)) << app->child.err();
  std::this_thread::sleep_for(1500ms);  // the span checked below
  again.activate(again.create("qview", "Qview", 7703, "later still"));
  std::this_thread::sleep_for(1500ms);
  app->child.signal(SIGTERM);
  ASSERT_EQ(app->child.exit_code(20s), 0) << app->child.err();

  auto stored = spans(database());
  ASSERT_EQ(titles(stored), (std::vector<std::string>{"before the loss", "after the return", "later still"}))
      << app->child.err();
  EXPECT_NEAR(stored[0].to, seconds_since_epoch(lost), 1.0) << "the span ends at the loss";
  EXPECT_NEAR(stored[1].to - stored[1].from, 1.5, 1.0);
}

TEST_F(DisplayLoss, TheWindowProgramStoresItsTimeAndSaysWhy) {
  auto env = this->env();
  env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
  env["HOME"] = dir.path.string();
  env["XDG_CACHE_HOME"] = (dir.path / "cache").string();
  env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
  env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
  e2e::Child app({}, env);
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!client->find_titled("Ostrel") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(client->find_titled("Ostrel")) << "the window did not open: " << app.err();
  std::this_thread::sleep_for(1s);
  client->activate(client->create("zedit", "Zedit", 7711, "until the loss"));
  std::this_thread::sleep_for(2s);
  const auto lost = std::chrono::system_clock::now();
  session.client->close();
  session.server->stop(/*hard=*/true);
  EXPECT_EQ(app.exit_code(30s), 1);
  EXPECT_NE(app.err().find("lost its connection to the X display " + session.server->name()), std::string::npos)
      << app.err();

  auto stored = spans(database());
  ASSERT_EQ(titles(stored), std::vector<std::string>{"until the loss"});
  EXPECT_NEAR(stored[0].to, seconds_since_epoch(lost), 1.0);
  EXPECT_NEAR(stored[0].to - stored[0].from, 2.0, 1.0);
}
