// An orderly exit of the real binary (tray "Quit", SIGTERM, SIGINT, SIGHUP) stores the span that
// was running up to the exit instant.
#include <signal.h>

#include "x11/real_binary.hpp"

using namespace std::chrono_literals;

namespace {

using RealBinaryExit = x11_test::RealBinary;

TEST_F(RealBinaryExit, EveryOrderlyEndStoresTheRunningSpan) {
  const struct {
    const char* name;
    int signal;  // 0: the tray item "Quit"
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"Quit", 0}};
  long pid = 7100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.path / ".sqlite3");
    auto app = start();
    ASSERT_NE(app->port, 0);
    // The placeholder since the start is never stored; the window's span is, at the exit.
    std::this_thread::sleep_for(1100ms);
    const std::string title = std::string("ending by ") + c.name;
    client->activate(client->create("zedit", "Zedit", ++pid, title));
    std::this_thread::sleep_for(1500ms);  // more than a second: a span to store
    const auto asked = std::chrono::system_clock::now();
    if (c.signal) app->child.signal(c.signal);
    else post(*app, "/tray/main/quit", "");
    ASSERT_EQ(app->child.exit_code(20s), 0) << app->child.err();

    auto db = database();
    auto st = db.prepare(
        "SELECT CAST(strftime('%s', date_to) AS INTEGER) - CAST(strftime('%s', date_from) AS INTEGER), "
        "CAST(strftime('%s', date_to) AS INTEGER), id IN (SELECT trigger_id FROM uncategorized_triggers) "
        "FROM triggers WHERE title = ?1");
    st.bind(1, title);
    ASSERT_TRUE(st.step()) << "the running span was not stored";
    EXPECT_GE(st.column_int64(0), 1);
    // Up to the exit, give or take the clock's whole seconds.
    EXPECT_LE(std::abs(st.column_int64(1) - std::chrono::system_clock::to_time_t(asked)), 2);
    EXPECT_EQ(st.column_int64(2), 1) << "stored with its uncategorized mark";
    EXPECT_FALSE(st.step());
  }
}

}  // namespace
