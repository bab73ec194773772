#pragma once
// The ids a category's trigger pages walk: the distinct trigger ids that the links of the
// category's keywords name, highest first, and which of them still have a trigger row. They are
// kept from one call to the next while the database is unchanged, so that a later page neither
// reads every link again nor looks up the rows before it once more; spans the same connection
// appends meanwhile (the tracker's usual write) are added to them instead of reading all again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/sqlite.hpp"

namespace ostrel::commands::select_commands {

class CategoryIds {
 public:
  // Reads the category's links; no category id names no links.
  static CategoryIds read(sqlite::Connection& db, const std::optional<int64_t>& category_id);

  // The distinct trigger ids of the links, counted as COUNT(DISTINCT) counts them: links whose
  // trigger row is gone count too.
  int64_t count() const { return count_; }

  // The ids ranked [offset, offset + limit) among those that have a trigger row, highest first.
  // Rows are looked up in `triggers` only as far down as this page reaches, and each id only once.
  std::vector<int64_t> page(sqlite::Connection& db, int64_t offset, int64_t limit);

  // Brings the ids up to date with the rows this connection appended since they were read: new
  // trigger rows and new links, each above every earlier row of its table. False when the record
  // of the connection's changes shows anything else (a row deleted or updated, a rowid taken
  // again, a change to the category's keywords, a rollback, a table that ends below its last
  // append); the ids must then be read afresh. The caller has made sure that every commit since
  // was this connection's own.
  bool take_appends(sqlite::Connection& db);

 private:
  // Where the connection's record of its changes and the tables stood when the ids were last
  // brought up to date.
  struct Seen {
    uint64_t triggers_inserted = 0, links_inserted = 0;
    uint64_t triggers_removed = 0, links_removed = 0;
    uint64_t category_keyword_changes = 0;
    uint64_t rollbacks = 0;
    // The highest rowid of each table (none when it is empty).
    std::optional<int64_t> top_trigger, top_link, top_category_keyword;
  };
  void note_seen(sqlite::Connection& db);
  // Adds ids above every kept one, highest first, looking up their rows at once.
  void add_on_top(sqlite::Connection& db, const std::vector<int64_t>& above);

  // When `triggers` holds every id from its lowest to its highest, marks every id as looked up at
  // once: those in that range have a row, the others have none. Does nothing when there are gaps.
  void look_up_all_in_run(sqlite::Connection& db);

  int64_t count_ = 0;
  bool run_tried_ = false;         // look_up_all_in_run was tried on this state of the database
  std::vector<int64_t> ids_;       // the distinct integer ids, descending
  size_t looked_up_ = 0;           // ids_[0, looked_up_) were looked up in `triggers`
  std::vector<size_t> gone_;       // positions among those whose trigger row is gone, ascending
  std::vector<int64_t> keywords_;  // the category's keyword ids, ascending
  bool only_integers_ = true;      // every link names its trigger by an integer or by NULL
  Seen seen_;
};

// The category's ids as the current read transaction sees the database: those of the previous
// call when it asked for the same category on the same connection and nothing was written since
// or only spans were appended through this connection, read afresh otherwise. Call it inside a read transaction, under
// the database lock; the result is used and updated under that lock only.
std::shared_ptr<CategoryIds> category_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id);

}  // namespace ostrel::commands::select_commands
