#pragma once
// What one connection does to the rows of its main database, as SQLite reports it while the
// connection's statements run: per table, how many rows were inserted, updated and deleted (with
// the rowids of the latest ones), rolled back or not; and how many of its commits and rollbacks
// wrote the main database.
//
// SQLite reports neither what other connections write, nor a backup or VACUUM into this
// connection, nor rows removed by a truncating DELETE (only taken with foreign keys off) or by
// REPLACE. A reader that relies on this record checks for those itself: the pager's data version
// moves once per commit, so a move the commits do not explain was none of this connection's
// statements.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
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
  // Keeps at least the latest `kept` rowids.
  explicit RecentRowids(size_t kept) : kept_(kept) {}

  uint64_t count() const { return count_; }
  // The rowids of the changes after the first `since` ones, in order; nothing when some of them
  // are no longer kept.
  std::optional<std::span<const int64_t>> after(uint64_t since) const;
  void add(int64_t rowid);
  // Keeps at least the latest `kept` rowids from now on; what is kept already stays.
  void keep_at_least(size_t kept) { kept_ = std::max(kept_, kept); }

 private:
  size_t kept_;
  uint64_t count_ = 0;
  std::vector<int64_t> recent_;  // oldest first
};

class TableChanges {
 public:
  TableChanges();

  uint64_t inserted() const { return inserted_.count(); }
  // Rows deleted or updated, cascades and trigger programs included.
  uint64_t removed() const { return deleted_.count() + updated_.count(); }
  uint64_t deleted() const { return deleted_.count(); }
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
  // The rowids of the rows deleted after the first `since` ones, in order (those of a cascade
  // included); nothing when some of them are no longer kept (see RowChanges::keep_many_deletes).
  std::optional<std::span<const int64_t>> deleted_after(uint64_t since) const { return deleted_.after(since); }

 private:
  friend class RowChanges;

  RecentRowids inserted_;
  RecentRowids updated_;
  RecentRowids deleted_;
  uint64_t unchecked_updates_ = 0;
};

class RowChanges {
 public:
  // The latest rowids of each kind of change kept per table; the record grows no further on a
  // long-lived connection.
  static constexpr size_t kKeptRowids = 4096;
  // The latest rowids of deletes kept for a table named to keep_many_deletes. The spans the tracker
  // appends and an edit's rows come a few at a time, but the app deletes spans in bulk: "Delete all
  // uncategorized" on a year of heavy use takes some 200,000 in one go, and a reader that follows
  // that keeps what it knew of the other rows instead of looking each up again. 2^18 rowids cover
  // it; at 8 bytes each the table's record then holds at most twice that, 4 MB (2 MB after such a
  // delete). Other tables keep to kKeptRowids: a re-match deletes every link, and no reader
  // follows the links' deletes.
  static constexpr size_t kKeptDeletedRowids = size_t{1} << 18;

  // Starts recording the changes `db` makes from now on. The record must outlive `db`'s use.
  void attach(sqlite3* db);
  // Keeps up to kKeptDeletedRowids rowids of the rows deleted from `table` from now on, for a
  // reader that follows bulk deletes of that table.
  void keep_many_deletes(std::string_view table);

  uint64_t commits() const { return commits_; }
  uint64_t rollbacks() const { return rollbacks_; }
  // The table's record (an empty one for a table nothing was written to).
  const TableChanges& table(std::string_view name) const;

 private:
  TableChanges& changes_of(std::string_view table);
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
