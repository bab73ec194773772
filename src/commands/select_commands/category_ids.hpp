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
  // Rows are looked up in `triggers` only as far down as this page reaches, and each id only once.
  std::vector<int64_t> page(sqlite::Connection& db, int64_t offset, int64_t limit);

 private:
  // When `triggers` holds every id from its lowest to its highest, marks every id as looked up at
  // once: those in that range have a row, the others have none. Does nothing when there are gaps.
  void look_up_all_in_run(sqlite::Connection& db);

  int64_t count_ = 0;
  bool run_tried_ = false;    // look_up_all_in_run was tried
  std::vector<int64_t> ids_;  // the distinct integer ids, descending
  size_t looked_up_ = 0;      // ids_[0, looked_up_) were looked up in `triggers`
  std::vector<size_t> gone_;  // positions among those whose trigger row is gone, ascending
};

// The category's ids as the current read transaction sees the database: those of the previous
// call when it asked for the same category on the same connection and that connection's data
// version is unchanged, read afresh otherwise. Call it inside a read transaction, by the one holder
// of the connection; the result is used and updated by that holder only.
std::shared_ptr<CategoryIds> category_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id);

}  // namespace ostrel::commands::select_commands
