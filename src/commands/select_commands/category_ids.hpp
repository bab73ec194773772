#pragma once
// The ids a category's trigger pages walk: the distinct trigger ids that the links of the
// category's keywords name, highest first, and which of them still have a trigger row. They are
// kept from one call to the next while the database is unchanged, so that a later page neither
// reads every link again nor looks up the rows before it once more. What the same connection
// writes meanwhile is followed: the spans whose links it changed (new spans, re-matched ones, a
// keyword joining or leaving the category) join or leave the ids, and its writes that leave the
// links alone keep them. When its writes cannot be followed, the ids are read afresh, but which of
// them have a trigger row is carried over where the record of the connection's changes can follow
// the trigger rows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/sqlite.hpp"
#include "commands/select_commands/category_link_changes.hpp"

namespace ostrel::commands::select_commands {

class CategoryIds {
 public:
  // Reads the category's links; no category id names no links. `before`, the category's ids as
  // they stood before writes of this connection that they could not follow, lends what it knew of
  // which ids have a trigger row where the record of those writes shows that it still holds (see
  // take_known_rows).
  static CategoryIds read(sqlite::Connection& db, const std::optional<int64_t>& category_id,
                          const CategoryIds* before = nullptr);

  // The distinct trigger ids of the links, counted as COUNT(DISTINCT) counts them: links whose
  // trigger row is gone count too.
  int64_t count() const { return count_; }

  // The ids ranked [offset, offset + limit) among those that have a trigger row, highest first.
  // Rows are looked up in `triggers` only as far down as this page reaches, and each id only once.
  std::vector<int64_t> page(sqlite::Connection& db, int64_t offset, int64_t limit);

  // Brings the ids up to date with what this connection wrote since they were read: the spans
  // whose links to the category its writes touched join or leave the ids (see
  // CategoryLinkChanges); which ids have a trigger row stays known where the trigger rows were
  // only appended, deleted or updated as the record of changes can follow (see
  // changed_trigger_rows), and is looked up again otherwise. False when the record of the links
  // cannot tell (its older rows dropped, a value that is not an integer, more touched spans than
  // are worth asking for); the ids must then be read afresh. The caller has made sure that every
  // commit since was this connection's own.
  bool follow_own_writes(sqlite::Connection& db);

 private:
  // The least and highest rowids of the trigger table (none when it is empty).
  struct Bounds {
    std::optional<int64_t> least_trigger, top_trigger;
  };
  // Where the connection's record of its changes and the tables stood when the ids were last
  // brought up to date.
  struct Seen {
    uint64_t triggers_inserted = 0, triggers_updated = 0, triggers_deleted = 0, triggers_unchecked_updates = 0;
    uint64_t rollbacks = 0;
    // The trigger table's highest rowid (none when it is empty).
    std::optional<int64_t> top_trigger;
  };
  // The trigger rows the connection changed since the ids were last brought up to date, by the
  // rowids its record names.
  struct ChangedTriggerRows {
    std::span<const int64_t> inserted, updated, deleted;
  };
  static Bounds read_bounds(sqlite::Connection& db);
  void note_seen(sqlite::Connection& db, const Bounds& bounds);
  // Takes in the spans a change of the links touched: those the category links now join the ids,
  // the others leave them, and each of them that lies among the ids looked up is looked up again.
  void take_touched(sqlite::Connection& db, const TouchedSpans& touched);
  // The trigger rows changed since, when what is known of which kept ids have a row still holds
  // for every other id once these are looked up again; none when the record cannot tell.
  std::optional<ChangedTriggerRows> changed_trigger_rows(const sqlite::RowChanges& changes, const Bounds& now) const;
  // Adds ids above every kept one, highest first, looking up their rows at once.
  void add_on_top(sqlite::Connection& db, const std::vector<int64_t>& above);
  // Looks up again those of `rowids` that are kept ids already looked up.
  void look_up_again(sqlite::Connection& db, std::span<const int64_t> rowids);
  // Makes every id be looked up in `triggers` again.
  void forget_rows();
  // On ids just read: takes over from `before` which ids have a trigger row, where the trigger
  // rows changed since only as the record can follow, and looks up those ids new to the list that
  // lie among the ones `before` had looked up.
  void take_known_rows(sqlite::Connection& db, const CategoryIds& before, const Bounds& now);

  // When `triggers` holds every id from its lowest to its highest, marks every id as looked up at
  // once: those in that range have a row, the others have none. Does nothing when there are gaps.
  void look_up_all_in_run(sqlite::Connection& db);

  int64_t count_ = 0;
  bool run_tried_ = false;    // look_up_all_in_run was tried on this state of the database
  std::vector<int64_t> ids_;  // the distinct integer ids, descending
  size_t looked_up_ = 0;      // ids_[0, looked_up_) were looked up in `triggers`
  std::vector<size_t> gone_;  // positions among those whose trigger row is gone, ascending
  std::optional<int64_t> category_id_;
  std::vector<int64_t> keywords_;         // the category's keyword ids, ascending
  CategoryLinkChanges link_changes_;      // what the connection wrote to the links since
  bool only_integers_ = true;             // every link names its trigger by an integer or by NULL
  bool links_name_trigger_rows_ = false;  // the schema has a foreign key from the links to `triggers`
  Seen seen_;
};

// The category's ids as the current read transaction sees the database: those of the previous
// call when it asked for the same category on the same connection and nothing was written since,
// or only what they can follow through this connection; read afresh otherwise. Call it inside a
// read transaction, under the database lock; the result is used and updated under that lock only.
std::shared_ptr<CategoryIds> category_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id);

}  // namespace ostrel::commands::select_commands
