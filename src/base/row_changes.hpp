#pragma once
// What one connection does to the rows of its main database, as SQLite reports it while the
// connection's statements run: per table, how many rows were inserted and updated (with the rowids
// of the latest ones), how many deleted, rolled back or not; and how many of its commits and
// rollbacks wrote the main database.
//
// SQLite reports neither what other connections write, nor a backup or VACUUM into this
// connection, nor rows removed by a truncating DELETE (only taken with foreign keys off) or by
// REPLACE. A reader that relies on this record checks for those itself: the pager's data version
// moves once per commit, so a move the commits do not explain was none of this connection's
// statements.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::sqlite {

// The rowids of the latest changes of one kind, and how many there were.
class RecentRowids {
 public:
  uint64_t count() const { return count_; }
  // The rowids of the changes after the first `since` ones, in order; nothing when some of them
  // are no longer kept.
  std::optional<std::span<const int64_t>> after(uint64_t since) const;
  void add(int64_t rowid);

 private:
  uint64_t count_ = 0;
  std::vector<int64_t> recent_;  // oldest first
};

class TableChanges {
 public:
  uint64_t inserted() const { return inserted_.count(); }
  // Rows deleted or updated, cascades and trigger programs included.
  uint64_t removed() const { return deleted_ + updated_.count(); }
  uint64_t deleted() const { return deleted_; }
  uint64_t updated() const { return updated_.count(); }
  // Updates made while foreign keys were not enforced: only then can an update move a row that
  // another table's foreign key names to another rowid.
  uint64_t unchecked_updates() const { return unchecked_updates_; }
  // The rowids of the rows inserted after the first `since` ones, in order; nothing when some of
  // them are no longer kept.
  std::optional<std::span<const int64_t>> inserted_after(uint64_t since) const { return inserted_.after(since); }
  // The rowids the updates after the first `since` ones left their rows at (an update that moves a
  // row is reported with its new rowid only), in order; nothing when some are no longer kept.
  std::optional<std::span<const int64_t>> updated_after(uint64_t since) const { return updated_.after(since); }

 private:
  friend class RowChanges;

  RecentRowids inserted_;
  RecentRowids updated_;
  uint64_t deleted_ = 0;
  uint64_t unchecked_updates_ = 0;
};

class RowChanges {
 public:
  // The latest rowids kept per table; the record grows no further on a long-lived connection.
  static constexpr size_t kKeptRowids = 4096;

  // Starts recording the changes `db` makes from now on. The record must outlive `db`'s use.
  void attach(sqlite3* db);

  uint64_t commits() const { return commits_; }
  uint64_t rollbacks() const { return rollbacks_; }
  // The table's record (an empty one for a table nothing was written to).
  const TableChanges& table(std::string_view name) const;

 private:
  static void on_row(void* self, int op, const char* database, const char* table, sqlite3_int64 rowid);
  static int on_commit(void* self);
  static void on_rollback(void* self);

  // Looks names up without making a string of them: the row hook runs for every changed row.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  sqlite3* db_ = nullptr;
  uint64_t commits_ = 0;
  uint64_t rollbacks_ = 0;
  std::unordered_map<std::string, TableChanges, NameHash, std::equal_to<>> tables_;
};

}  // namespace ostrel::sqlite
