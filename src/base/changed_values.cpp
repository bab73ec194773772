// The pre-update interface is declared only where it is asked for; the system's SQLite is built
// with it.
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include "base/changed_values.hpp"

#include <algorithm>
#include <cstring>

namespace ostrel::sqlite {

std::optional<std::span<const int64_t>> ChangedRows::after(uint64_t since) const {
  if (since < known_from_ || since > count_) return std::nullopt;
  const uint64_t wanted = (count_ - since) * columns_.size();
  if (wanted > recent_.size()) return std::nullopt;
  return std::span<const int64_t>(recent_).last(static_cast<size_t>(wanted));
}

void ChangedRows::add(sqlite3* db, bool old_row) {
  ++count_;
  // Dropping the older half at once keeps each change's cost constant on average.
  if (recent_.size() >= 2 * kKeptRows * columns_.size())
    recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(kKeptRows * columns_.size()));
  bool regular = true;
  for (int column : columns_) {
    sqlite3_value* value = nullptr;
    const int rc = old_row ? sqlite3_preupdate_old(db, column, &value) : sqlite3_preupdate_new(db, column, &value);
    if (rc == SQLITE_OK && value != nullptr && sqlite3_value_type(value) == SQLITE_INTEGER) {
      recent_.push_back(sqlite3_value_int64(value));
    } else {
      recent_.push_back(0);
      regular = false;
    }
  }
  if (!regular) ++irregular_;
}

void ChangedValues::attach(sqlite3* db) { sqlite3_preupdate_hook(db, &ChangedValues::on_change, this); }

const ChangedRows& ChangedValues::watch(std::string_view table, const std::vector<int>& columns) {
  auto it = std::find_if(tables_.begin(), tables_.end(), [&](const ChangedRows& t) { return t.table_ == table; });
  if (it == tables_.end()) {
    it = tables_.emplace(tables_.end());  // at the end of a deque: the others stay where they are
    it->table_ = std::string(table);
  }
  if (it->columns_ != columns) {
    it->columns_ = columns;
    it->known_from_ = it->count_;
    it->recent_.clear();
  }
  return *it;
}

void ChangedValues::on_change(void* self, sqlite3* db, int op, const char* database, const char* table,
                              sqlite3_int64 /*old_key*/, sqlite3_int64 /*new_key*/) {
  if (std::strcmp(database, "main") != 0) return;
  for (ChangedRows& t : static_cast<ChangedValues*>(self)->tables_) {
    if (t.table_ != table) continue;
    if (op != SQLITE_INSERT) t.add(db, true);
    if (op != SQLITE_DELETE) t.add(db, false);
    return;
  }
}

}  // namespace ostrel::sqlite
