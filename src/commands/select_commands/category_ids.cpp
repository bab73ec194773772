#include "commands/select_commands/category_ids.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <string>

namespace ostrel::commands::select_commands {
namespace {

// The ids whose bits are set, highest first; bit k stands for `base + k`.
void append_set_bits_descending(const std::vector<uint64_t>& bits, uint64_t base, std::vector<int64_t>& out) {
  for (size_t w = bits.size(); w-- > 0;) {
    for (uint64_t word = bits[w]; word != 0;) {
      const int bit = 63 - std::countl_zero(word);
      out.push_back(static_cast<int64_t>(base + w * 64 + static_cast<uint64_t>(bit)));
      word &= ~(uint64_t{1} << bit);
    }
  }
}

// The distinct values of `ids`, highest first. Link ids of one category usually lie close together
// (a year of spans is a run of ids), so a bit per id of their range replaces sorting them; ids
// spread thinly over a wide range are sorted.
std::vector<int64_t> distinct_descending(std::vector<int64_t> ids) {
  if (ids.empty()) return ids;
  const auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
  const uint64_t base = static_cast<uint64_t>(*lo);
  const uint64_t range = static_cast<uint64_t>(*hi) - base;  // wraps correctly for any two int64
  if (range / 64 > 4 * ids.size()) {
    std::sort(ids.begin(), ids.end(), std::greater<>());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }
  std::vector<uint64_t> bits(range / 64 + 1);
  for (int64_t id : ids) {
    const uint64_t k = static_cast<uint64_t>(id) - base;
    bits[k / 64] |= uint64_t{1} << (k % 64);
  }
  ids.clear();
  append_set_bits_descending(bits, base, ids);
  return ids;
}

// The link ids of the category as they are read: integers, and whether any link held a value that
// is neither an integer nor NULL.
struct LinkIds {
  std::vector<int64_t> distinct;  // descending
  bool only_integers = true;
};

constexpr const char* kCategoryLinksSql =
    "FROM category_keywords CROSS JOIN trigger_keywords ON trigger_keywords.keyword_id = category_keywords.keyword_id "
    "WHERE category_keywords.category_id = ?1;";

// Each row handed back: for any database.
LinkIds step_link_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  auto st = db.prepare(std::string("SELECT trigger_keywords.trigger_id ") + kCategoryLinksSql);
  st.bind_all(category_id);
  std::vector<int64_t> ids;
  LinkIds out;
  while (st.step()) {
    switch (st.column_type(0)) {
      case SQLITE_INTEGER: ids.push_back(st.column_int64(0)); break;
      case SQLITE_NULL: break;  // counted by no COUNT(DISTINCT), joined to no trigger
      default: out.only_integers = false;
    }
  }
  out.distinct = distinct_descending(std::move(ids));
  return out;
}

// The bitmap below covers at most this many ids (a 2 MB map), enough for decades of spans.
constexpr uint64_t kMostMappedIds = uint64_t{1} << 24;

// The ids straight into a bit per id of the trigger table's id range, without a row handed back
// for each link; ids outside that range (links whose row is gone) are kept aside. None when the
// range is too wide for the map.
std::optional<LinkIds> collect_link_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  auto range = db.prepare("SELECT (SELECT MIN(id) FROM triggers), (SELECT MAX(id) FROM triggers);");
  range.step();
  const std::optional<int64_t> lo = range.column_optional_int64(0), hi = range.column_optional_int64(1);
  const uint64_t base = lo ? static_cast<uint64_t>(*lo) : 0;
  const uint64_t span = lo ? static_cast<uint64_t>(*hi) - base : 0;
  if (span >= kMostMappedIds) return std::nullopt;
  std::vector<uint64_t> bits(lo ? span / 64 + 1 : 0);
  std::vector<int64_t> outside;
  LinkIds out;
  sqlite::ValueSink sink = [&](sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER: {
        const int64_t id = sqlite3_value_int64(value);
        const uint64_t k = static_cast<uint64_t>(id) - base;
        if (lo && k <= span) bits[k / 64] |= uint64_t{1} << (k % 64);
        else outside.push_back(id);
        break;
      }
      case SQLITE_NULL: break;  // counted by no COUNT(DISTINCT), joined to no trigger
      default: out.only_integers = false;
    }
  };
  auto st = db.prepare(std::string("SELECT each_value(?2, trigger_keywords.trigger_id) ") + kCategoryLinksSql);
  st.bind_all(category_id);
  st.bind_sink(2, sink);
  st.step();  // an aggregate without grouping yields one row
  // Those above the range come first and those below it last, each highest first.
  std::sort(outside.begin(), outside.end(), std::greater<>());
  outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
  const auto below = std::find_if(outside.begin(), outside.end(), [&](int64_t id) { return !hi || id < *hi; });
  size_t mapped = 0;
  for (uint64_t word : bits) mapped += static_cast<size_t>(std::popcount(word));
  out.distinct.reserve(outside.size() + mapped);
  out.distinct.insert(out.distinct.end(), outside.begin(), below);
  append_set_bits_descending(bits, base, out.distinct);
  out.distinct.insert(out.distinct.end(), below, outside.end());
  return out;
}

// The count in SQL, for the rare database whose links hold ids that are not integers (such a link
// names no trigger row, but COUNT(DISTINCT) still counts its value).
int64_t count_distinct_links(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  auto st = db.prepare(
      "SELECT COUNT(DISTINCT trigger_keywords.trigger_id) FROM trigger_keywords INNER JOIN category_keywords "
      "ON category_keywords.keyword_id = trigger_keywords.keyword_id WHERE category_keywords.category_id = ?1;");
  st.bind_all(category_id);
  st.step();  // an aggregate without grouping always yields one row
  return st.column_int64(0);
}

// Row look-ups past this many cost more than counting every trigger row once (about 1 µs each
// against some 20 ms for a year's million rows).
constexpr size_t kLookUpsWorthACount = 20'000;

// The ids of the category last asked for, with the state of the database they stand for.
struct Kept {
  uint64_t connection = 0;
  std::optional<int64_t> category_id;
  int64_t schema_version = 0;
  unsigned data_version = 0;  // moves with every commit and with a backup or VACUUM into the connection
  std::shared_ptr<CategoryIds> ids;
};

int64_t pragma(sqlite::Connection& db, const char* sql) {
  auto st = db.prepare(sql);
  st.step();
  return st.column_int64(0);
}

}  // namespace

CategoryIds CategoryIds::read(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  // Each keyword's links come from the (keyword_id, trigger_id) key in id order, so no temporary
  // B-tree is built.
  std::optional<LinkIds> links = collect_link_ids(db, category_id);
  if (!links) links = step_link_ids(db, category_id);
  CategoryIds out;
  out.ids_ = std::move(links->distinct);
  out.count_ = links->only_integers ? static_cast<int64_t>(out.ids_.size()) : count_distinct_links(db, category_id);
  return out;
}

std::vector<int64_t> CategoryIds::page(sqlite::Connection& db, int64_t offset, int64_t limit) {
  std::vector<int64_t> out;
  // Fewer ids than the offset: no row can be ranked there, whatever is looked up.
  if (offset < 0 || limit < 1 || static_cast<uint64_t>(offset) >= ids_.size()) return out;
  const size_t first = static_cast<size_t>(offset);
  const size_t wanted = first + std::min(static_cast<size_t>(limit), ids_.size() - first);

  // Look up rows, highest id first, until the page's last rank has a row or the ids run out.
  if (!run_tried_ && wanted - std::min(wanted, looked_up_ - gone_.size()) > kLookUpsWorthACount) look_up_all_in_run(db);
  if (looked_up_ - gone_.size() < wanted && looked_up_ < ids_.size()) {
    auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
    while (looked_up_ - gone_.size() < wanted && looked_up_ < ids_.size()) {
      row.reset();
      row.bind(1, ids_[looked_up_]);
      if (!row.step()) gone_.push_back(looked_up_);
      ++looked_up_;
    }
  }

  // The position of rank `first`: every gone position at or before it pushes it one further.
  size_t gone = 0;
  while (gone < gone_.size() && gone_[gone] <= first + gone) ++gone;
  for (size_t at = first + gone; at < looked_up_ && out.size() < wanted - first; ++at) {
    if (gone < gone_.size() && gone_[gone] == at) {
      ++gone;
      continue;
    }
    out.push_back(ids_[at]);
  }
  return out;
}

void CategoryIds::look_up_all_in_run(sqlite::Connection& db) {
  run_tried_ = true;
  // Each subquery is one seek, or for the count one pass over the smallest index's pages.
  auto st = db.prepare(
      "SELECT (SELECT MIN(id) FROM triggers), (SELECT MAX(id) FROM triggers), (SELECT COUNT(*) FROM triggers);");
  st.step();
  if (st.column_type(0) != SQLITE_INTEGER) return;  // no rows at all: the look-ups find nothing quickly
  const int64_t lo = st.column_int64(0), hi = st.column_int64(1), rows = st.column_int64(2);
  // Row ids are distinct integers, so `rows` of them between lo and hi, both ends included, are all of them.
  if (static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) != static_cast<uint64_t>(rows) - 1) return;
  gone_.clear();
  for (size_t at = 0; at < ids_.size(); ++at)
    if (ids_[at] > hi || ids_[at] < lo) gone_.push_back(at);
  looked_up_ = ids_.size();
}

std::shared_ptr<CategoryIds> category_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  // The first read of the transaction fixes the state it sees; the versions are that state's.
  Kept now;
  now.connection = db.serial();
  now.category_id = category_id;
  now.schema_version = pragma(db, "PRAGMA schema_version;");
  now.data_version = db.data_version();

  // Commands on different connections may ask at once, so the slot has a lock of its own. Ids kept
  // for one connection are only used and updated by the one holder of that connection.
  static std::mutex guard;
  static Kept kept;
  {
    std::lock_guard lock(guard);
    if (kept.ids && kept.connection == now.connection && kept.category_id == category_id &&
        kept.schema_version == now.schema_version && kept.data_version == now.data_version)
      return kept.ids;
  }
  now.ids = std::make_shared<CategoryIds>(CategoryIds::read(db, category_id));
  std::lock_guard lock(guard);
  kept = now;
  return now.ids;
}

}  // namespace ostrel::commands::select_commands
