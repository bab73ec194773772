#pragma once
// The ids a category's trigger pages walk: the distinct trigger ids that the links of the
// category's keywords name, highest first, and which of them still have a trigger row. They are
// kept from one call to the next while the connection sees the same state of the database, so
// that a later page neither reads every link again nor looks up the rows before it once more; any
// commit since makes them be read afresh.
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
  // Rows are looked up in `triggers` only as far down as this page reaches, and each id only once;
  // a page that would need more look-ups than reading the whole table's ids costs settles every id
  // at once.
  std::vector<int64_t> page(sqlite::Connection& db, int64_t offset, int64_t limit);

 private:
  // Settles the ids without a look-up each, when that is cheaper than the `look_ups` this page
  // needs at least: when `triggers` holds every id from its lowest to its highest, all of them have
  // a row; otherwise the ids of its rows are read from its smallest index, as far down as the page
  // reaches.
  void settle_in_bulk(sqlite::Connection& db, uint64_t look_ups);
  void settle_all_as_present();
  // Blocks of 64 ids: bit b of block i stands for the id 64 * key(i) + b.
  int64_t key(size_t i) const { return keys_.empty() ? top_key_ - static_cast<int64_t>(i) : keys_[i]; }

  int64_t count_ = 0;
  int64_t lowest_row_ = 0, highest_row_ = 0;  // the trigger table's id range, when `blocks_` is not empty
  // The ids within that range (those outside it have no row), highest first, in blocks that follow
  // each other down from top_key_ (one bit per id of the range), or, when the range is too wide
  // for that, in the blocks of `keys_` (those that hold an id).
  std::vector<uint64_t> blocks_;
  std::vector<int64_t> keys_;
  int64_t top_key_ = 0;
  size_t settled_ = 0;          // blocks_[0, settled_) keep only the ids whose row was found
  uint64_t settled_ids_ = 0;    // the ids in them
  uint64_t unsettled_ids_ = 0;  // the ids in the other blocks
  bool run_tried_ = false;      // whether `triggers` is one run of ids was asked
};

// The category's ids as the current read transaction sees the database: those of the previous
// call when it asked for the same category on the same connection and that connection's data
// version is unchanged, read afresh otherwise. Call it inside a read transaction, by the one holder
// of the connection; the result is used and updated by that holder only.
std::shared_ptr<CategoryIds> category_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id);

}  // namespace ostrel::commands::select_commands
