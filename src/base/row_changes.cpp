/*
 * Records, through SQLite's update, commit and rollback hooks, what one connection does to its
 * main database. Each changed row lands in its table's TableChanges, in the RecentRowids of its
 * kind. That RecentRowids counts every change but keeps only a bounded tail of rowids, so after()
 * can answer a reader that remembers an earlier count.
 */
#include "base/row_changes.hpp"

#include <cstring>

namespace ostrel::sqlite {

std::optional<std::span<const int64_t>> RecentRowids::after(uint64_t since) const {
  // Example: with kept 4, adding 10 rowids leaves the latest 6 kept. after(7) gives the last 3,
  // after(3) would need 7 and gives nothing, and after(11) gives nothing.
  if (since > count_) return std::nullopt;
  const uint64_t wanted = count_ - since;
  if (wanted > recent_.size()) return std::nullopt;
  return std::span<const int64_t>(recent_).last(static_cast<size_t>(wanted));
}

void RecentRowids::add(int64_t rowid) {
  ++count_;
  // Dropping the older half at once keeps each change's cost constant on average.
  if (recent_.size() >= 2 * kept_) recent_.erase(recent_.begin(), recent_.end() - static_cast<std::ptrdiff_t>(kept_));
  recent_.push_back(rowid);
}

TableChanges::TableChanges()
    : inserted_(RowChanges::kKeptRowids), updated_(RowChanges::kKeptRowids), deleted_(RowChanges::kKeptRowids) {}

// SQLite calls back with `this`, so the record must stay at this address while db runs. Each call
// replaces the hook of its kind that was installed on db before.
void RowChanges::attach(sqlite3* db) {
  db_ = db;
  sqlite3_update_hook(db, &RowChanges::on_row, this);
  sqlite3_commit_hook(db, &RowChanges::on_commit, this);
  sqlite3_rollback_hook(db, &RowChanges::on_rollback, this);
}

const TableChanges& RowChanges::table(std::string_view name) const {
  static const TableChanges untouched;
  const auto it = tables_.find(name);
  return it == tables_.end() ? untouched : it->second;
}

void RowChanges::keep_many_deletes(std::string_view table) {
  changes_of(table).deleted_.keep_at_least(kKeptDeletedRowids);
}

TableChanges& RowChanges::changes_of(std::string_view table) {
  auto it = tables_.find(table);
  if (it == tables_.end()) it = tables_.try_emplace(std::string(table)).first;
  return it->second;
}

void RowChanges::on_row(void* self, int op, const char* database, const char* table, sqlite3_int64 rowid) {
  if (std::strcmp(database, "main") != 0) return;
  TableChanges& t = static_cast<RowChanges*>(self)->changes_of(table);
  switch (op) {
    case SQLITE_INSERT: t.inserted_.add(rowid); break;
    case SQLITE_DELETE: t.deleted_.add(rowid); break;
    default: {
      t.updated_.add(rowid);
      int enforced = 0;
      // Passing -1 asks for the setting without changing it.
      sqlite3_db_config(static_cast<RowChanges*>(self)->db_, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &enforced);
      if (enforced == 0) ++t.unchecked_updates_;
    }
  }
}

int RowChanges::on_commit(void* self) {
  auto* changes = static_cast<RowChanges*>(self);
  // Only a commit that wrote the main database moves its data version.
  if (sqlite3_txn_state(changes->db_, "main") == SQLITE_TXN_WRITE) ++changes->commits_;
  return 0;  // let the commit go ahead
}

void RowChanges::on_rollback(void* self) { ++static_cast<RowChanges*>(self)->rollbacks_; }

}  // namespace ostrel::sqlite
