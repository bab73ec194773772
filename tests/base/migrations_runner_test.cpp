/*
 * Checks the migration runner against real SQLite databases. Some tests use databases already
 * brought to the latest level in memory; others use a fresh file per test from the `TempDb`
 * fixture, so a database can be closed and reopened. `dump` renders the schema and every row as
 * sorted text, so the state before and after a step can be compared for equality. Together the
 * tests pin the seeded catalogue, the start-up settings and indexes, and the level kept in
 * `user_version`. They also cover skipping migrations already applied, refusing a database ahead
 * of the list, and rolling back a failed run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/migrations.hpp"
#include "base/sqlite.hpp"

using namespace ostrel;
using namespace ostrel::migrations;

namespace {

// Returns the first column of the first row; a query that yields no row fails the check.
int64_t scalar(sqlite::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.step()) << sql;
  return st.column_int64(0);
}

std::string text(sqlite::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.step()) << sql;
  return st.column_text(0);
}

// Every row of every table, as text, so two states of a database can be compared.
std::string dump(sqlite::Connection& c) {
  std::string out;
  std::vector<std::string> tables;
  {
    // Leaves out the statistics tables that PRAGMA optimize may write.
    auto st = c.prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_stat%' ORDER BY name");
    while (st.step()) {
      tables.push_back(st.column_text(0));
      out += st.column_text(1) + "\n";
    }
  }
  for (auto& t : tables) {
    std::vector<std::string> rows;
    // The table name is wrapped in double quotes, so names that need quoting still work.
    auto st = c.prepare("SELECT * FROM \"" + t + "\"");
    while (st.step()) {
      std::string row = t + ":";
      // NULL cells are written as the word NULL rather than as empty text.
      for (int i = 0; i < st.column_count(); ++i) row += " " + (st.column_is_null(i) ? "NULL" : st.column_text(i));
      rows.push_back(row + "\n");
    }
    // Rows are sorted so the dump does not depend on the order SQLite returns them in.
    std::sort(rows.begin(), rows.end());
    for (auto& r : rows) out += r;
  }
  return out;
}

// Returns the first n embedded migrations, so a database can be brought to level n and stopped
// there.
std::vector<MigrationEntry> first(size_t n) {
  auto all = embedded_migrations();
  all.resize(n);
  return all;
}

class TempDb : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name joins the process id and the test name, so concurrent runs and different
    // tests never share a database file.
    dir_ = std::filesystem::temp_directory_path() / ("ostrel-migrations-" + std::to_string(getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing the directory first removes anything left by an earlier run that ended before
    // TearDown.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Each call opens a new connection to the same file, so closing one and opening another acts as
  // a restart.
  sqlite::Connection open() { return sqlite::Connection::open((dir_ / ".sqlite3").string()); }
  std::filesystem::path dir_;
};

TEST(SeedCatalogue, FreshDatabaseHoldsTheSeededCatalogue) {
  auto db = open_migrated_in_memory();
  // The level in `user_version` equals the number of migrations applied.
  EXPECT_EQ(db.user_version(), 21);

  EXPECT_EQ(scalar(db, "SELECT count(*) FROM categories"), 23);
  // The ids fall between 0 and 23 with 2 excluded, which gives exactly 23 rows, so id 2 is absent.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM categories WHERE id BETWEEN 0 AND 23 AND id <> 2"), 23);
  EXPECT_EQ(
      scalar(
          db,
          "SELECT count(*) FROM categories WHERE (id = 0 AND name = 'Uncategorized') OR (id = 1 AND name = 'Focus')"),
      2);

  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords"), 298);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords WHERE is_productive = 1"), 145);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords WHERE is_productive = 0"), 18);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords WHERE is_productive IS NULL"), 135);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords WHERE is_disabled OR submitted"), 0);
  // With ids from 11 to 309, that range holds 299 ids; without 67 it holds 298, which matches the
  // count above and the sum 145 + 18 + 135.
  EXPECT_EQ(scalar(db, "SELECT min(id) FROM keywords"), 11);
  EXPECT_EQ(scalar(db, "SELECT max(id) FROM keywords"), 309);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords WHERE id = 67"), 0);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords WHERE keyword = 'Code'"), 0);

  // Web-address keywords: domain names, matched against the URL only.
  EXPECT_EQ(
      scalar(db,
             "SELECT count(*) FROM keywords WHERE check_in_url AND NOT check_in_title AND NOT check_in_executable_name"
             " AND keyword LIKE '%.%' AND keyword NOT LIKE '% %'"),
      197);

  EXPECT_EQ(scalar(db, "SELECT count(*) FROM category_keywords"), 311);
  // The seed leaves 11 links to keyword ids and 10 links to category ids that have no row; the
  // counts pin this as it stands.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM category_keywords WHERE keyword_id NOT IN (SELECT id FROM keywords)"), 11);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM category_keywords WHERE category_id NOT IN (SELECT id FROM categories)"),
            10);
  // The sequence stands at 24 although the highest id is 23, so the next category gets 25.
  EXPECT_EQ(scalar(db, "SELECT seq FROM sqlite_sequence WHERE name = 'categories'"), 24);

  struct Row {
    int64_t keywords, web, productive, unproductive, neutral;
  };
  // Each row lists keywords, web keywords, productive, unproductive and neutral. For example, Code
  // has 87 keywords: 76 productive plus 11 neutral.
  std::map<std::string, Row> want = {
      {"Uncategorized", {0, 0, 0, 0, 0}}, {"Focus", {0, 0, 0, 0, 0}},
      {"Code", {87, 54, 76, 0, 11}},      {"Customer", {1, 0, 0, 0, 1}},
      {"Design", {19, 6, 19, 0, 0}},      {"Documenting", {20, 10, 20, 0, 0}},
      {"Email", {11, 7, 11, 0, 0}},       {"Entertainment", {18, 16, 0, 18, 0}},
      {"Music", {4, 1, 0, 0, 4}},         {"Events", {1, 1, 0, 0, 1}},
      {"Finance", {1, 1, 0, 0, 1}},       {"Marketing", {12, 12, 12, 0, 0}},
      {"Messaging", {13, 4, 0, 0, 13}},   {"News", {15, 15, 0, 0, 15}},
      {"Personal", {61, 49, 0, 0, 61}},   {"Product", {5, 5, 0, 0, 5}},
      {"Productivity", {1, 1, 1, 0, 0}},  {"Reading", {5, 4, 5, 0, 0}},
      {"Sales", {1, 1, 1, 0, 0}},         {"Scheduling", {2, 2, 0, 0, 2}},
      {"Search", {2, 2, 0, 0, 2}},        {"Utility", {16, 5, 0, 0, 16}},
      {"Writing", {5, 1, 0, 0, 5}},
  };
  // The LEFT JOINs keep categories that have no keywords, and coalesce turns their NULL sums into
  // 0. The neutral count also needs k.id, because a row with no matching keyword has a NULL
  // is_productive too.
  auto st = db.prepare(
      "SELECT c.name, count(k.id),"
      " coalesce(sum(k.check_in_url AND NOT k.check_in_title AND NOT k.check_in_executable_name AND k.keyword LIKE '%.%'), 0),"
      " coalesce(sum(k.is_productive = 1), 0), coalesce(sum(k.is_productive = 0), 0), coalesce(sum(k.id IS NOT NULL AND k.is_productive IS NULL), 0)"
      " FROM categories c LEFT JOIN category_keywords ck ON ck.category_id = c.id"
      " LEFT JOIN keywords k ON k.id = ck.keyword_id GROUP BY c.id");
  size_t seen = 0;
  while (st.step()) {
    ++seen;
    auto name = st.column_text(0);
    // ASSERT stops the test at a name that is not expected, before `want[name]` would add an empty
    // row for it.
    ASSERT_TRUE(want.count(name)) << name;
    const Row& w = want[name];
    EXPECT_EQ(st.column_int64(1), w.keywords) << name;
    EXPECT_EQ(st.column_int64(2), w.web) << name;
    EXPECT_EQ(st.column_int64(3), w.productive) << name;
    EXPECT_EQ(st.column_int64(4), w.unproductive) << name;
    EXPECT_EQ(st.column_int64(5), w.neutral) << name;
  }
  // Together with the check above, this means the categories and the table match exactly.
  EXPECT_EQ(seen, want.size());

  // Keywords linked to two categories keep the flags of their first seed block.
  EXPECT_EQ(
      scalar(
          db,
          "SELECT check_in_url * 4 + check_in_title * 2 + check_in_executable_name FROM keywords WHERE keyword = 'Spotify'"),
      5);
  EXPECT_EQ(
      scalar(
          db,
          "SELECT check_in_url * 4 + check_in_title * 2 + check_in_executable_name FROM keywords WHERE keyword = 'Notion'"),
      7);
  EXPECT_EQ(scalar(db, "SELECT id FROM keywords WHERE keyword = 'localhost'"), 43);
}

TEST(SeedCatalogue, StartUpSettingsAndLookupIndexes) {
  auto db = open_migrated_in_memory();
  EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), 1);
  // SQLite stores no SQL for the indexes it makes for constraints, so this counts only indexes
  // created by a statement.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 5);
  EXPECT_EQ(scalar(db,
                   "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'daily_keyword_reports' "
                   "AND sql LIKE '%keyword_id, date_created, seconds%'"),
            1);
  EXPECT_EQ(
      scalar(
          db,
          "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'triggers' AND sql LIKE '%(date_to)%'"),
      1);
  // A file that carries the index on the spans' start, as files made before do, loses it.
  db.execute_batch("CREATE INDEX triggers_date_from_index ON triggers (date_from)");
  // Bringing a level-21 database up to date still removes that index, so this step runs even when
  // no migration is pending.
  bring_to_latest(db);
  EXPECT_EQ(
      scalar(
          db,
          "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'triggers' AND sql LIKE '%date_from%'"),
      0);
  EXPECT_EQ(
      scalar(
          db,
          "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'trigger_keywords' AND sql LIKE '%trigger_id%'"),
      1);
  EXPECT_EQ(
      scalar(
          db,
          "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'category_keywords' AND sql LIKE '%(keyword_id)%'"),
      1);
  EXPECT_EQ(scalar(db,
                   "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'keywords' "
                   "AND sql LIKE '%(id) WHERE submitted = FALSE%'"),
            1);
  EXPECT_EQ(db.user_version(), 21);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger')"), 0);
  // Enforcement is on: deleting a keyword removes its links.
  db.execute_batch("DELETE FROM keywords WHERE keyword = 'github.com'");
  // The count drops from 311 to 310 because the keyword's single link goes with it.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM category_keywords"), 310);
  // The first category the user adds gets id 25.
  db.execute_batch("INSERT INTO categories (name) VALUES ('Mine')");
  // This follows from the sequence value of 24 checked in the test above.
  EXPECT_EQ(db.last_insert_rowid(), 25);
}

TEST_F(TempDb, FreshFileReachesLevel21AndARestartChangesNothing) {
  std::string before;
  {
    auto db = open();
    bring_to_latest(db);
    EXPECT_EQ(db.user_version(), 21);
    // A file database is switched to WAL journaling when it is brought up to date.
    EXPECT_EQ(text(db, "PRAGMA journal_mode"), "wal");
    before = dump(db);
  }
  auto db = open();
  // Scripts that would fail if any of them ran again.
  std::vector<MigrationEntry> poisoned(21, MigrationEntry{"THIS IS NOT SQL", "", "x"});
  EXPECT_NO_THROW(apply_pending_migrations(poisoned, db));
  bring_to_latest(db);
  // Reopening and bringing the file up to date again changes no table and no row.
  EXPECT_EQ(dump(db), before);
  EXPECT_EQ(db.user_version(), 21);
}

TEST_F(TempDb, DatabaseAheadOfTheListFailsAndStaysUnchanged) {
  {
    auto db = open();
    // Level 22 is one past the 21 known migrations.
    db.execute_batch("CREATE TABLE future (x); INSERT INTO future VALUES (1); PRAGMA user_version = 22;");
  }
  auto db = open();
  std::string before = dump(db);
  try {
    bring_to_latest(db);
    FAIL() << "a level-22 database must not be opened";
  } catch (const MigrationError& e) {
    // The error must name the level the database is at.
    EXPECT_NE(std::string(e.what()).find("22"), std::string::npos) << e.what();
  }
  EXPECT_EQ(db.user_version(), 22);
  EXPECT_EQ(dump(db), before);
  // The refusal happens before any change, and no transaction is left open.
  EXPECT_FALSE(db.in_transaction());
}

TEST_F(TempDb, FailingScriptLeavesThePreviousLevel) {
  auto db = open();
  apply_pending_migrations(first(10), db);
  ASSERT_EQ(db.user_version(), 10);
  std::string at_ten = dump(db);

  auto list = embedded_migrations();
  // Index 14 holds migration 15.
  list[14].up = "DELETE FROM no_such_table;";
  try {
    apply_pending_migrations(list, db);
    FAIL() << "script 15 must fail";
  } catch (const MigrationError& e) {
    // The message names the failing migration by its label, `script()` returns the script that
    // failed, and the SQLite error travels nested inside.
    EXPECT_EQ(std::string(e.what()), "Could not apply migration 15-remove_empty_triggers");
    EXPECT_EQ(e.script(), "DELETE FROM no_such_table;");
    try {
      std::rethrow_if_nested(e);
      FAIL() << "the SQLite error is nested";
    } catch (const sqlite::Error& inner) {
      EXPECT_EQ(std::string(inner.what()), "no such table: no_such_table");
    }
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(db.user_version(), 10);
  // Migrations 11 to 15 form one run, and the failure rolls all of it back, so the level stays at
  // 10.
  EXPECT_EQ(dump(db), at_ten);  // none of 11 to 14 stayed
}

TEST_F(TempDb, ExistingRowsAreKeptAndSeedsReuseThem) {
  auto db = open();
  // Foreign keys are off, so the rows inserted below are not checked against the tables they refer
  // to.
  db.execute_batch("PRAGMA foreign_keys = OFF");
  // The database stands at level 5 before the user rows are added.
  apply_pending_migrations(first(5), db);
  // A keyword the user made before a later seed script adds the same text keeps its flags.
  db.execute_batch(
      "INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name) VALUES ('Docs', 1, 0, 0);"
      "INSERT INTO keywords (keyword) VALUES ('code');"
      "INSERT INTO triggers (id, title, executable_name, date_from, date_to) VALUES"
      " (1, 'a', 'Editor', '2024-01-01 10:00:00+00:00', '2024-01-01 10:01:00+00:00'),"
      " (2, 'b', '', '2024-01-01 10:01:00+00:00', '2024-01-01 10:02:00+00:00'),"
      " (3, 'c', 'Shell', '2024-01-01 10:02:00+00:00', '2024-01-01 10:03:00+00:00');"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (11, 1);"
      "INSERT INTO daily_category_reports (category_id, seconds, date_created) VALUES (1, 30, '2024-01-01');");
  // The run stops at 19, so the rename below happens before migration 20 runs.
  apply_pending_migrations(first(19), db);
  db.execute_batch("UPDATE categories SET name = 'Renamed' WHERE id = 0");
  apply_pending_migrations(embedded_migrations(), db);

  EXPECT_EQ(
      scalar(
          db,
          "SELECT check_in_title * 4 + check_in_url * 2 + check_in_executable_name FROM keywords WHERE keyword = 'Docs'"),
      4);
  // The seed links the user's existing "Docs" row to Code instead of adding a second row.
  EXPECT_EQ(scalar(db,
                   "SELECT count(*) FROM category_keywords ck JOIN categories c ON c.id = ck.category_id"
                   " JOIN keywords k ON k.id = ck.keyword_id WHERE c.name = 'Code' AND k.keyword = 'Docs'"),
            1);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords WHERE keyword = 'code'"), 1);  // only the exact text "Code" goes
  // Migration 15 dropped the trigger without an application name; 19 listed the one without keywords.
  EXPECT_EQ(text(db, "SELECT group_concat(id) FROM (SELECT id FROM triggers ORDER BY id)"), "1,3");
  EXPECT_EQ(text(db, "SELECT group_concat(trigger_id) FROM uncategorized_triggers"), "3");
  // The per-day rows of category 1 survive its rename to "Focus"; migration 20 restores names.
  EXPECT_EQ(scalar(db, "SELECT seconds FROM daily_category_reports WHERE category_id = 1"), 30);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM categories WHERE id = 0 AND name = 'Uncategorized'"), 1);
}

}  // namespace
