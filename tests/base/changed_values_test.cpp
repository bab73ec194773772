// The connection's record of the values in the rows it changes: every kind of change, also those
// the update hook does not report, and how far back it keeps them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sqlite.hpp"

namespace ostrel::sqlite {
namespace {

std::vector<int64_t> values_after(const ChangedRows& rows, uint64_t since) {
  const auto values = rows.after(since);
  return values ? std::vector<int64_t>(values->begin(), values->end()) : std::vector<int64_t>{-1};
}

TEST(ChangedValues, RecordsTheWatchedColumnsOfEveryChangedRow) {
  auto db = Connection::open_in_memory();
  db.execute_batch(
      "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
      "CREATE TABLE links (a INTEGER, note TEXT, b INTEGER REFERENCES parents(id) ON DELETE CASCADE, "
      "PRIMARY KEY (a, b));"
      "INSERT INTO parents VALUES (1), (2), (3);"
      "INSERT INTO links VALUES (10, 'x', 1);");  // before the record starts: not in it
  const ChangedRows& links = db.changed_values().watch("links", {0, 2});
  const ChangedRows& parents = db.changed_values().watch("parents", {0});  // `links` stays valid

  struct Step {
    const char* sql;
    std::vector<int64_t> values;  // a, b of each row the statement changed, in order
  };
  const Step steps[] = {
      {"INSERT INTO links VALUES (11, 'y', 2), (12, 'z', 3);", {11, 2, 12, 3}},
      {"UPDATE links SET a = 13 WHERE a = 11;", {11, 2, 13, 2}},    // the old row, then the new one
      {"REPLACE INTO links VALUES (12, 'w', 3);", {12, 3, 12, 3}},  // the row REPLACE removes too
      {"PRAGMA foreign_keys = ON; DELETE FROM parents WHERE id = 1; PRAGMA foreign_keys = OFF;", {10, 1}},
      {"BEGIN; INSERT INTO links VALUES (14, '', 1); ROLLBACK;", {14, 1}},  // rolled back, reported all the same
      {"DELETE FROM links;", {13, 2, 12, 3}},                               // no truncation while the hook is set
      {"INSERT INTO parents VALUES (4); ATTACH ':memory:' AS side; CREATE TABLE side.links (a, b, c);"
       "INSERT INTO side.links VALUES (1, 2, 3);",
       {}},  // other tables and other databases
  };
  uint64_t seen = 0;
  for (const Step& step : steps) {
    db.execute_batch(step.sql);
    EXPECT_EQ(values_after(links, seen), step.values) << step.sql;
    seen = links.count();
  }
  EXPECT_EQ(links.irregular(), 0u);
  EXPECT_EQ(values_after(parents, 0), (std::vector<int64_t>{1, 4}));
  EXPECT_EQ(values_after(links, seen + 1), (std::vector<int64_t>{-1})) << "no rows beyond the count";
  EXPECT_EQ(&db.changed_values().watch("links", {0, 2}), &links) << "one record per table";
}

TEST(ChangedValues, MarksValuesThatAreNotIntegers) {
  auto db = Connection::open_in_memory();
  db.execute_batch("CREATE TABLE links (a, b);");
  const ChangedRows& links = db.changed_values().watch("links", {0, 1});
  db.execute_batch("INSERT INTO links VALUES (1, NULL), ('2', 3), (4, 5), (6.5, 7);");
  EXPECT_EQ(links.irregular(), 3u);
  EXPECT_EQ(values_after(links, 0), (std::vector<int64_t>{1, 0, 0, 3, 4, 5, 0, 7}));
}

TEST(ChangedValues, KeepsOnlyTheLatestRowsAndStartsAgainForOtherColumns) {
  auto db = Connection::open_in_memory();
  db.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER);");
  ChangedValues& record = db.changed_values();
  const ChangedRows& t = record.watch("t", {1});
  const auto n = static_cast<int64_t>(3 * ChangedRows::kKeptRows);
  db.execute_batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
                   ") INSERT INTO t SELECT i, -i FROM n;");
  EXPECT_EQ(t.count(), static_cast<uint64_t>(n));
  EXPECT_FALSE(t.after(0)) << "the oldest rows are no longer kept";
  const auto latest = t.after(t.count() - ChangedRows::kKeptRows);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->size(), ChangedRows::kKeptRows);
  EXPECT_EQ(latest->back(), -n);

  record.watch("t", {0, 1});
  EXPECT_FALSE(t.after(t.count() - 1)) << "rows recorded for other columns";
  db.execute_batch("DELETE FROM t WHERE id = 1;");
  EXPECT_EQ(values_after(t, t.count() - 1), (std::vector<int64_t>{1, -1}));
}

}  // namespace
}  // namespace ostrel::sqlite
