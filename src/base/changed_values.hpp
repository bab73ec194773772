#pragma once
// The values of chosen columns in the rows one connection changes, as SQLite's pre-update hook
// reports them: the old row of a delete, the new row of an insert, both rows of an update. Unlike
// the update hook, the pre-update hook reports every row a statement removes, also those removed
// by REPLACE and by a DELETE without WHERE (SQLite does not truncate a table while the hook is
// set), and changes later rolled back are reported all the same. A reader that knows what a table
// held can so tell which values its rows may have gained or lost since; what other connections
// write, or a backup or VACUUM into this one, is not reported (the data version tells those).
#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::sqlite {

// The watched values of the latest changed rows of one table, oldest first, each row as many
// values in a row as the table has watched columns.
class ChangedRows {
 public:
  // Rows at most kept: a longer run of changes makes a reader start afresh instead. 65,536 rows
  // of two values are 1 MiB, kept twice at the most while the older half is dropped.
  static constexpr size_t kKeptRows = 65'536;

  uint64_t count() const { return count_; }
  // How many of the rows held a watched value that is not an integer (such a row is kept with 0 in
  // its place).
  uint64_t irregular() const { return irregular_; }
  size_t width() const { return columns_.size(); }
  // The values of the rows changed after the first `since` ones, `width()` values a row; nothing
  // when some of them are no longer kept or were recorded for other columns.
  std::optional<std::span<const int64_t>> after(uint64_t since) const;

 private:
  friend class ChangedValues;
  void add(sqlite3* db, bool old_row);

  std::string table_;
  std::vector<int> columns_;
  uint64_t count_ = 0;
  uint64_t irregular_ = 0;
  uint64_t known_from_ = 0;      // the count at which the current columns started to be recorded
  std::vector<int64_t> recent_;  // the latest rows' values, oldest first
};

class ChangedValues {
 public:
  // Starts recording the changes `db` makes from now on. The record must outlive `db`'s use.
  void attach(sqlite3* db);

  // Records, for `table` in the main database, the values at these column positions of each row
  // changed from now on. Watching other columns of a table starts its record again. The record
  // returned stays where it is for the life of this one.
  const ChangedRows& watch(std::string_view table, const std::vector<int>& columns);

 private:
  static void on_change(void* self, sqlite3* db, int op, const char* database, const char* table, sqlite3_int64 old_key,
                        sqlite3_int64 new_key);

  std::deque<ChangedRows> tables_;  // a few at the most: looked through in order
};

}  // namespace ostrel::sqlite
