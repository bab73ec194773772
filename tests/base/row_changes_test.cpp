// The connection's record of its own row changes: what it counts, what it leaves out, and how far
// back it keeps rowids.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/sqlite.hpp"

namespace ostrel::sqlite {
namespace {

// A missing list becomes {-1}, so "no longer kept" and "kept but empty" compare differently.
std::vector<int64_t> listed(const std::optional<std::span<const int64_t>>& rowids) {
  return rowids ? std::vector<int64_t>(rowids->begin(), rowids->end()) : std::vector<int64_t>{-1};
}

// Gives the rowids of the inserts made after the first `since` inserts counted.
std::vector<int64_t> after(const TableChanges& table, uint64_t since) { return listed(table.inserted_after(since)); }

TEST(RowChanges, CountsTheMainDatabasesRowsAndCommitsOfThisConnection) {
  auto db = Connection::open_in_memory();
  db.execute_batch(
      "PRAGMA foreign_keys = ON;"
      "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
      "CREATE TABLE children (parent INTEGER REFERENCES parents(id) ON DELETE CASCADE);"
      "INSERT INTO parents VALUES (1);"  // before the record starts: not in it
      "ATTACH ':memory:' AS side; CREATE TABLE side.parents (id INTEGER PRIMARY KEY);");
  // The insert of row 1 came earlier, so the record does not include it.
  const RowChanges& changes = db.row_changes();

  db.execute_batch("INSERT INTO parents VALUES (5), (7); INSERT INTO children VALUES (5), (5), (7);");
  db.execute_batch("UPDATE parents SET id = id WHERE id = 7;");
  db.execute_batch("PRAGMA foreign_keys = OFF; UPDATE parents SET id = 3 WHERE id = 1; PRAGMA foreign_keys = ON;");
  db.execute_batch("DELETE FROM parents WHERE id = 5;");     // and its two children by the cascade
  db.execute_batch("INSERT INTO side.parents VALUES (9);");  // another database of the connection
  db.execute_batch("BEGIN; INSERT INTO parents VALUES (8); ROLLBACK;");
  db.execute_batch("BEGIN; SELECT * FROM parents; COMMIT;");  // wrote nothing

  // Row 8 counts although its transaction was rolled back. With `since` = 2, the first two inserts
  // (5 and 7) are passed over, which leaves 8.
  EXPECT_EQ(after(changes.table("parents"), 0), (std::vector<int64_t>{5, 7, 8}));
  EXPECT_EQ(after(changes.table("parents"), 2), (std::vector<int64_t>{8}));
  // Three rows were removed: the no-op update of 7, the move of 1 to 3, and the delete of 5.
  EXPECT_EQ(changes.table("parents").removed(), 3u);  // the updates and the delete
  EXPECT_EQ(changes.table("parents").deleted(), 1u);
  EXPECT_EQ(listed(changes.table("parents").deleted_after(0)), std::vector<int64_t>{5});
  EXPECT_EQ(listed(changes.table("children").deleted_after(0)), (std::vector<int64_t>{1, 2}))
      << "the rows the cascade deleted, by their rowids";
  const auto updated = changes.table("parents").updated_after(0);
  ASSERT_TRUE(updated);
  EXPECT_EQ(std::vector<int64_t>(updated->begin(), updated->end()), (std::vector<int64_t>{7, 3}))
      << "an update that moves a row is reported with its new rowid";
  EXPECT_EQ(changes.table("parents").unchecked_updates(), 1u) << "the one made with foreign keys off";
  EXPECT_EQ(changes.table("children").inserted(), 3u);
  EXPECT_EQ(changes.table("children").removed(), 2u);
  EXPECT_EQ(changes.table("nothing").inserted(), 0u);
  // The five commits are the two INSERTs of the first batch, the update of 7, the move of 1 and
  // the delete of 5.
  EXPECT_EQ(changes.commits(), 5u) << "the side database's commit and the read are not the main database's";
  EXPECT_EQ(changes.rollbacks(), 1u);
  // The same reference comes back each time, so a reader can keep it.
  EXPECT_EQ(&db.row_changes(), &changes) << "one record per connection";
}

TEST(RowChanges, ATruncatingDeleteIsNotInTheRecord) {
  auto db = Connection::open_in_memory();
  const RowChanges& changes = db.row_changes();
  db.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3);");
  // Only this delete is counted; the delete with no WHERE below adds nothing to the record.
  db.execute_batch("DELETE FROM t WHERE id = 1;");  // a WHERE clause: each row is reported
  db.execute_batch("DELETE FROM t;");               // no WHERE, no foreign keys: the table is emptied at once
  const TableChanges& t = changes.table("t");       // the table's record, made by its first change
  EXPECT_EQ(t.inserted(), 3u);
  EXPECT_EQ(t.deleted(), 1u) << "readers must check the table's bounds for such a delete";
  EXPECT_EQ(listed(t.deleted_after(0)), std::vector<int64_t>{1});
}

TEST(RowChanges, KeepsOnlyTheLatestRowids) {
  auto db = Connection::open_in_memory();
  db.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY);");
  const RowChanges& changes = db.row_changes();
  // Three times the bound, so the oldest two thirds of the rowids fall out.
  const int64_t n = 3 * RowChanges::kKeptRowids;
  db.execute_batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
                   ") INSERT INTO t SELECT i FROM n;");
  const auto& t = changes.table("t");
  EXPECT_EQ(t.inserted(), static_cast<uint64_t>(n));
  EXPECT_FALSE(t.inserted_after(0)) << "the first rowids are no longer kept";
  EXPECT_EQ(after(t, n - 2), (std::vector<int64_t>{n - 1, n}));
  EXPECT_EQ(after(t, n), std::vector<int64_t>{});
  // Asking past the number of inserts gives no list, not an empty one.
  EXPECT_FALSE(t.inserted_after(n + 1));
  const auto kept = t.inserted_after(n - RowChanges::kKeptRowids);
  ASSERT_TRUE(kept);
  // With `since` = n - kKeptRowids, the kept window starts right after it, at n - kKeptRowids + 1.
  EXPECT_EQ(kept->front(), n - static_cast<int64_t>(RowChanges::kKeptRowids) + 1);
}

// Deletes come in bulk ("Delete all uncategorized" takes a year's uncategorized spans at once): for
// a table a reader names, the record keeps more of their rowids than of inserts and updates.
TEST(RowChanges, KeepsTheLatestDeletedRowidsToALargerBoundWhereAsked) {
  auto db = Connection::open_in_memory();
  db.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY); CREATE TABLE other (id INTEGER PRIMARY KEY);");
  RowChanges& changes = db.row_changes();
  // This raises the bound on deleted rowids for "t" only.
  changes.keep_many_deletes("t");
  // Past twice the bound, the older half is dropped.
  const int64_t n = 2 * static_cast<int64_t>(RowChanges::kKeptDeletedRowids) + 1;
  const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(n) + ") INSERT INTO t SELECT i FROM n;";
  db.execute_batch(
      fill + "INSERT INTO other SELECT id FROM t WHERE id <= " + std::to_string(RowChanges::kKeptRowids * 3) + ";");
  const std::string first = " WHERE id <= " + std::to_string(RowChanges::kKeptRowids * 3) + ";";
  // The same first 3 * kKeptRowids rows go from both tables, so only the bound differs between
  // them.
  db.execute_batch("DELETE FROM t" + first + "DELETE FROM other" + first);
  const TableChanges& t = changes.table("t");
  const auto many = t.deleted_after(0);
  ASSERT_TRUE(many) << "more deletes than inserts are kept";
  EXPECT_EQ(many->size(), 3 * RowChanges::kKeptRowids);
  EXPECT_EQ(many->front(), 1);
  EXPECT_FALSE(changes.table("other").deleted_after(0)) << "a table nobody asked for keeps to the smaller bound";
  // The smaller bound still keeps the latest rowid.
  EXPECT_EQ(listed(changes.table("other").deleted_after(3 * RowChanges::kKeptRowids - 1)),
            std::vector<int64_t>{3 * static_cast<int64_t>(RowChanges::kKeptRowids)});

  db.execute_batch("DELETE FROM t WHERE id > 0;");
  // The two deletes add up to n: 3 * kKeptRowids rows first, then the rest.
  EXPECT_EQ(t.deleted(), static_cast<uint64_t>(n));
  EXPECT_FALSE(t.deleted_after(0)) << "the first rowids are no longer kept";
  EXPECT_EQ(listed(t.deleted_after(n - 2)), (std::vector<int64_t>{n - 1, n}));
  EXPECT_EQ(listed(t.deleted_after(n)), std::vector<int64_t>{});
  const auto kept = t.deleted_after(n - RowChanges::kKeptDeletedRowids);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->front(), n - static_cast<int64_t>(RowChanges::kKeptDeletedRowids) + 1);
  // Inserts keep to the smaller bound, so this window is already gone for them.
  EXPECT_FALSE(t.inserted_after(n - RowChanges::kKeptDeletedRowids)) << "inserts keep to their own bound";
}

}  // namespace
}  // namespace ostrel::sqlite
