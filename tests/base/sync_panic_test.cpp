/*
 * Exercises the base layer: a Mutex that knows which thread holds its guard and stays usable after
 * a panic unwinds through a held guard, the text and repository-relative location of panic
 * reports, and sqlite errors and transactions. Each test that installs a panic hook resets it to
 * nullptr afterwards, so later tests get the default hook back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/panic.hpp"
#include "base/sqlite.hpp"
#include "base/sync.hpp"

using namespace ostrel;

TEST(Mutex, KnowsItsOwningThreadAndStaysUsableAfterAPanic) {
  Mutex<int> m(1);
  EXPECT_FALSE(m.held_by_this_thread());
  // A silent hook keeps the expected panic from printing; run_guarded answers false because its
  // body panicked.
  set_panic_hook([](const PanicInfo&) {});
  EXPECT_FALSE(run_guarded([&] {
    auto g = m.lock();
    EXPECT_TRUE(m.held_by_this_thread());
    panic("boom");
  }));
  set_panic_hook(nullptr);
  // The guard was released during unwinding, so no thread holds the mutex here and it can be
  // locked again below.
  EXPECT_FALSE(m.held_by_this_thread());
  bool other_sees_owner = true;
  auto g = m.lock();
  // The check runs on a second thread while this one holds the guard, so ownership is tracked per
  // thread and not just as "locked".
  std::thread([&] { other_sees_owner = m.held_by_this_thread(); }).join();
  EXPECT_FALSE(other_sees_owner);
  EXPECT_EQ(*g, 1);
}

TEST(Panic, ReportTextCarriesLocationAndOptionalMessage) {
  PanicInfo info{"src/tracker/tracker.cpp", 12, 5, std::string("bad")};
  EXPECT_EQ(panic_report_text(info), "panicked at src/tracker/tracker.cpp:12:5:\nbad");
  info.message.reset();
  EXPECT_EQ(panic_report_text(info), "panicked at src/tracker/tracker.cpp:12:5:");
}

TEST(Panic, LocationIsRelativeToTheRepository) {
  PanicInfo seen;
  set_panic_hook([&](const PanicInfo& i) { seen = i; });
  run_guarded([] { panic("x"); });
  set_panic_hook(nullptr);
  // Only the repository-relative path is expected, so the build directory does not show up in
  // reports.
  EXPECT_EQ(seen.file, "tests/base/sync_panic_test.cpp");
}

TEST(Sqlite, ErrorsCarrySqliteMessagesAndTransactionsRollBack) {
  auto c = sqlite::Connection::open_in_memory();
  c.execute_batch("CREATE TABLE t (x TEXT NOT NULL UNIQUE);");
  c.prepare("INSERT INTO t VALUES (?1)").bind_all("a").run();
  try {
    c.prepare("INSERT INTO t VALUES (?1)").bind_all("a").run();
    FAIL();
  } catch (const sqlite::Error& e) {
    EXPECT_STREQ(e.what(), "UNIQUE constraint failed: t.x");
  }
  {
    // The transaction is dropped without a commit, so the insert of 'b' is rolled back and the
    // count stays at 1.
    sqlite::Transaction tx(c);
    c.prepare("INSERT INTO t VALUES ('b')").run();
  }
  auto st = c.prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.column_int64(0), 1);
}
