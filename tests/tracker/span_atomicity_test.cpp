// One span is stored with all of its rows or with none: a process killed between any two of a
// span's row writes, or a write that fails part-way, leaves no part of that span behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/migrations.hpp"
#include "tracker/span_writers.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace ostrel;
using Strings = std::vector<std::string>;

tracker::Window closing_span() {
  tracker::Window w;
  w.title = "main.cpp - Editor";
  w.executable_name = "Editor";
  w.date_from = local_time::to_local(local_time::parse_rfc3339("2024-05-01T23:59:50+02:00")->instant);
  w.date_to = local_time::to_local(local_time::parse_rfc3339("2024-05-02T00:00:20+02:00")->instant);
  w.seconds = 30;
  return w;
}

void clear(sqlite::Connection& db) {
  db.execute_batch(
      "DELETE FROM triggers; DELETE FROM focused_triggers; DELETE FROM uncategorized_triggers;"
      "DELETE FROM trigger_keywords; DELETE FROM daily_keyword_reports;"
      "DELETE FROM daily_category_reports;");
}

struct Shape {
  const char* name;
  std::vector<int64_t> keywords, categories;
  bool focus;
  size_t rows;  // row changes the whole span makes
};

const Shape kShapes[] = {
    // trigger, uncategorized mark, two category-0 days
    {"uncategorized", {}, {}, false, 4},
    // trigger, focus mark, two Focus days, link, two keyword days, two category days
    {"focus with a keyword", {1001}, {3}, true, 9},
};

class SpanAtomicity : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir);
    auto db = open();
    migrations::bring_to_latest(db);
    db.execute_batch(
        "INSERT INTO keywords(id, keyword) VALUES (1001, 'editor');"
        "INSERT OR IGNORE INTO categories(id, name) VALUES (3, 'Code');");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  sqlite::Connection open() { return sqlite::Connection::open((dir / "spans.sqlite3").string()); }

  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("ostrel-span-atomicity-" + std::to_string(::getpid()));
};

// Kills a child process at its n-th row change while it records one span of `shape`.
int record_and_die_at_row(sqlite::Connection db, const Shape& shape, int n) {
  pid_t pid = ::fork();
  if (pid == 0) {
    static int seen = 0;
    static int kill_at = 0;
    kill_at = n;
    sqlite3_update_hook(
        db.get(),
        [](void*, int, const char*, const char*, sqlite3_int64) {
          if (++seen == kill_at) ::kill(::getpid(), SIGKILL);
        },
        nullptr);
    try {
      tracker::record_span(db, closing_span(), shape.keywords, shape.categories, shape.focus);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(SpanAtomicity, AKillBetweenAnyTwoRowsLeavesNoPartOfTheSpan) {
  for (const Shape& shape : kShapes) {
    for (int n = 1; n <= static_cast<int>(shape.rows); ++n) {
      SCOPED_TRACE(testing::Message() << shape.name << ", killed at row change " << n);
      int status = record_and_die_at_row(open(), shape, n);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      auto db = open();
      EXPECT_EQ(tracker_test::rows(db, "PRAGMA integrity_check"), Strings{"ok"});
      EXPECT_EQ(tracker_test::span_rows(db), Strings{});
    }
    // Not killed, the child stores the whole span.
    SCOPED_TRACE(shape.name);
    int status = record_and_die_at_row(open(), shape, 1000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    auto db = open();
    EXPECT_EQ(tracker_test::span_rows(db).size(), shape.rows);
    clear(db);
  }
}

TEST_F(SpanAtomicity, AStatementThatFailsPartWayLeavesNoPartOfTheSpan) {
  struct Case {
    const char* breakage;
    const char* repair;
    const Shape& whole;  // the one shape the breakage leaves alone
  } cases[] = {
      {"ALTER TABLE uncategorized_triggers RENAME TO parked", "ALTER TABLE parked RENAME TO uncategorized_triggers",
       kShapes[1]},
      {"CREATE TRIGGER refuse BEFORE INSERT ON daily_category_reports WHEN NEW.category_id = 3 "
       "BEGIN SELECT RAISE(ABORT, 'no room'); END",
       "DROP TRIGGER refuse", kShapes[0]},
  };
  auto db = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.breakage);
    db.execute_batch(c.breakage);
    for (const Shape& shape : kShapes) {
      try {
        tracker::record_span(db, closing_span(), shape.keywords, shape.categories, shape.focus);
      } catch (const sqlite::Error&) {
      }
    }
    db.execute_batch(c.repair);
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(tracker_test::span_rows(db).size(), c.whole.rows);
    clear(db);
  }
}

}  // namespace
