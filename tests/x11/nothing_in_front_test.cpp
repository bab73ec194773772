// The real binary, headless, on a private Xvfb: time is booked only while a window of another
// program is in front, and every change of that window is one.
#include <signal.h>

#include <functional>

#include "tracker/tracker_fixture.hpp"
#include "x11/real_binary.hpp"

using namespace std::chrono_literals;

namespace {

using NothingInFront = x11_test::RealBinary;

// Seconds since the epoch of a stored instant, with its fraction.
constexpr const char* kEpoch = "((julianday(%s) - 2440587.5) * 86400.0)";

std::string epoch_of(const char* column) {
  char sql[128];
  std::snprintf(sql, sizeof sql, kEpoch, column);
  return sql;
}

double seconds_since_epoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

int64_t count(const e2e::DataDir& dir, const std::string& sql) {
  auto db = ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string(), SQLITE_OPEN_READONLY);
  auto st = db.prepare(sql);
  return st.step() ? st.column_int64(0) : -1;
}

}  // namespace

// Without a display, without a window manager, or with one that has nothing active, the whole
// run books nothing: no span, no day total.
TEST_F(NothingInFront, NothingIsBookedWhileNothingCanBeSeen) {
  x11_test::Session without_manager;
  X11_TEST_START_SESSION(without_manager);  // its root announces nothing
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    e2e::DataDir dir;
  };
  Case cases[3] = {{"no display", {}, {}}, {"no window manager", {}, {}}, {"no active window", {}, {}}};
  cases[0].env = cases[0].dir.env();
  cases[1].env = cases[1].dir.env();
  cases[1].env["DISPLAY"] = without_manager.server->name();
  cases[2].env = cases[2].dir.env();
  cases[2].env["DISPLAY"] = session.server->name();  // announces _NET_ACTIVE_WINDOW, none active
  std::vector<std::unique_ptr<e2e::Running>> apps;
  for (auto& c : cases) {
    apps.push_back(std::make_unique<e2e::Running>(c.env));
    ASSERT_NE(apps.back()->port, 0) << c.what << ": " << apps.back()->child.err();
  }
  std::this_thread::sleep_for(8s);  // time in which a span would be booked if any could be
  for (size_t i = 0; i < apps.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    apps[i]->child.signal(SIGTERM);
    ASSERT_EQ(apps[i]->child.exit_code(20s), 0) << apps[i]->child.err();
    EXPECT_EQ(count(cases[i].dir, "SELECT COUNT(*) FROM triggers"), 0);
    EXPECT_EQ(count(cases[i].dir, "SELECT COALESCE(SUM(seconds), 0) FROM daily_category_reports"), 0);
  }
}

// The window in front closing, or nothing active any more, ends its span there; the time after
// is not booked.
TEST_F(NothingInFront, ASpanEndsWhenItsWindowGoes) {
  struct Case {
    const char* what;
    std::function<void(Window)> hide;
  };
  const Case cases[] = {
      {"the window destroyed", [&](Window w) { client->destroy(w); }},
      {"no active window", [&](Window) { client->activate(None); }},
  };
  long pid = 7500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path / ".sqlite3");
    auto app = start();
    ASSERT_NE(app->port, 0);
    Window w = client->create("zedit", "Zedit", ++pid, c.what);
    client->activate(w);
    std::this_thread::sleep_for(2s);
    const auto gone = std::chrono::system_clock::now();
    c.hide(w);
    std::this_thread::sleep_for(3s);  // longer than the tolerance below: a span running on would show
    app->child.signal(SIGTERM);
    ASSERT_EQ(app->child.exit_code(20s), 0) << app->child.err();

    auto db = database();
    auto st = db.prepare("SELECT title, " + epoch_of("date_from") + ", " + epoch_of("date_to") + " FROM triggers");
    ASSERT_TRUE(st.step()) << "the span was not stored";
    EXPECT_EQ(st.column_text(0), c.what);
    EXPECT_NEAR(st.column_double(2), seconds_since_epoch(gone), 1.0) << "the span ends when its window goes";
    EXPECT_NEAR(st.column_double(2) - st.column_double(1), 2.0, 1.0);
    EXPECT_FALSE(st.step()) << "nothing after the window went is booked";
  }
}

// The window in front at the start counts from the start; a switch between two programs whose
// windows share a title is a change; a window without WM_CLASS is recorded under its title.
TEST_F(NothingInFront, EveryChangeOfWindowIsRecorded) {
  Window first = client->create("zedit", "Zedit", 7601, "bash");
  client->activate(first);
  auto app = start();
  ASSERT_NE(app->port, 0);
  std::this_thread::sleep_for(1500ms);
  const auto first_change = std::chrono::system_clock::now();
  client->activate(client->create("qterm", "Qterm", 7602, "bash"));
  std::this_thread::sleep_for(1500ms);
  Window bare = client->create("bare", "Bare", 7603, "no class here");
  client->set_property(bare, "WM_CLASS", nullptr, "");
  client->activate(bare);
  std::this_thread::sleep_for(1500ms);
  client->activate(first);
  std::this_thread::sleep_for(1500ms);
  app->child.signal(SIGTERM);
  ASSERT_EQ(app->child.exit_code(20s), 0) << app->child.err();

  auto db = database();
  EXPECT_EQ(tracker_test::rows(db, "SELECT title, executable_name FROM triggers ORDER BY id"),
            (std::vector<std::string>{"bash|Zedit", "bash|Qterm", "no class here|NULL", "bash|Zedit"}));
  auto st = db.prepare("SELECT " + epoch_of("date_from") + ", " + epoch_of("date_to") + " FROM triggers ORDER BY id");
  ASSERT_TRUE(st.step());
  // From the start, not from the first change, which comes 1.5 s after the program answers
  // (however long it took to come up).
  EXPECT_LT(st.column_double(0), seconds_since_epoch(first_change) - 0.75);
  EXPECT_GE(st.column_double(1) - st.column_double(0), 1.0);
  while (st.step()) EXPECT_NEAR(st.column_double(1) - st.column_double(0), 1.5, 0.8);
}
