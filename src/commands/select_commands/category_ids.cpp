#include "commands/select_commands/category_ids.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <span>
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
  uint64_t commits = 0;       // the connection's own commits, from its record of changes
  std::shared_ptr<CategoryIds> ids;
};

int64_t pragma(sqlite::Connection& db, const char* sql) {
  auto st = db.prepare(sql);
  st.step();
  return st.column_int64(0);
}

bool descending_contains(const std::vector<int64_t>& ids, int64_t id) {
  return std::binary_search(ids.begin(), ids.end(), id, std::greater<>());
}

// Each rowid above the one before it, starting above `top`; `top` ends at the last of them.
bool all_rise(std::optional<int64_t>& top, std::span<const int64_t> rowids) {
  for (int64_t rowid : rowids) {
    if (top && rowid <= *top) return false;
    top = rowid;
  }
  return true;
}

// A table that held rows up to `seen_top` holds one of them still (its least rowid is at most
// that), so no truncating delete emptied it since; rows added since all lie above it.
bool holds_an_older_row(const std::optional<int64_t>& least, const std::optional<int64_t>& seen_top) {
  return !seen_top || (least && *least <= *seen_top);
}

}  // namespace

CategoryIds CategoryIds::read(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  // Each keyword's links come from the (keyword_id, trigger_id) key in id order, so no temporary
  // B-tree is built.
  std::optional<LinkIds> links = collect_link_ids(db, category_id);
  if (!links) links = step_link_ids(db, category_id);
  CategoryIds out;
  out.ids_ = std::move(links->distinct);
  out.only_integers_ = links->only_integers;
  out.count_ = out.only_integers_ ? static_cast<int64_t>(out.ids_.size()) : count_distinct_links(db, category_id);
  auto keywords = db.prepare("SELECT keyword_id FROM category_keywords WHERE category_id = ?1 ORDER BY keyword_id;");
  keywords.bind_all(category_id);
  while (keywords.step()) out.keywords_.push_back(keywords.column_int64(0));
  // A foreign key from the links to the trigger rows, however its actions are declared.
  auto key = db.prepare(
      "SELECT 1 FROM pragma_foreign_key_list('trigger_keywords') WHERE \"from\" = 'trigger_id' "
      "AND \"table\" = 'triggers' AND (\"to\" IS NULL OR \"to\" = 'id');");
  out.links_name_trigger_rows_ = key.step();
  out.note_seen(db, read_bounds(db));
  return out;
}

CategoryIds::Bounds CategoryIds::read_bounds(sqlite::Connection& db) {
  auto st = db.prepare(
      "SELECT (SELECT MIN(rowid) FROM triggers), (SELECT MAX(rowid) FROM triggers), "
      "(SELECT MIN(rowid) FROM trigger_keywords), (SELECT MAX(rowid) FROM trigger_keywords), "
      "(SELECT MAX(rowid) FROM category_keywords);");
  st.step();
  return {st.column_optional_int64(0), st.column_optional_int64(1), st.column_optional_int64(2),
          st.column_optional_int64(3), st.column_optional_int64(4)};
}

void CategoryIds::note_seen(sqlite::Connection& db, const Bounds& bounds) {
  const auto& changes = db.row_changes();
  const auto& triggers = changes.table("triggers");
  const auto& links = changes.table("trigger_keywords");
  const auto& category_keywords = changes.table("category_keywords");
  seen_.triggers_inserted = triggers.inserted();
  seen_.triggers_updated = triggers.updated();
  seen_.triggers_deleted = triggers.deleted();
  seen_.triggers_unchecked_updates = triggers.unchecked_updates();
  seen_.links_inserted = links.inserted();
  seen_.links_removed = links.removed();
  seen_.category_keyword_changes = category_keywords.inserted() + category_keywords.removed();
  seen_.rollbacks = changes.rollbacks();
  seen_.top_trigger = bounds.top_trigger;
  seen_.top_link = bounds.top_link;
  seen_.top_category_keyword = bounds.top_category_keyword;
}

bool CategoryIds::follow_own_writes(sqlite::Connection& db) {
  // A count made by SQL over values that are not integers is not kept up to date here.
  if (!only_integers_) return false;
  const auto& changes = db.row_changes();
  const auto& triggers = changes.table("triggers");
  const auto& links = changes.table("trigger_keywords");
  const auto& category_keywords = changes.table("category_keywords");

  // The ids and the count stand on the links alone: they may only have gained rows, each above
  // every earlier one (none took a rowid again after a delete, none replaced a row: REPLACE
  // removes rows without a report).
  if (changes.rollbacks() != seen_.rollbacks || links.removed() != seen_.links_removed ||
      category_keywords.inserted() + category_keywords.removed() != seen_.category_keyword_changes)
    return false;
  const auto new_links = links.inserted_after(seen_.links_inserted);
  if (!new_links) return false;
  std::optional<int64_t> top_link = seen_.top_link;
  if (!all_rise(top_link, *new_links)) return false;
  // Each table ends where its appends left it and still holds a row from before them: no
  // truncating delete took its rows without a report.
  const Bounds now = read_bounds(db);
  if (now.top_link != top_link || now.top_category_keyword != seen_.top_category_keyword ||
      !holds_an_older_row(now.least_link, seen_.top_link))
    return false;

  // The new links of the category's keywords; those naming an id below the kept ones that is not
  // kept yet (a past span matched again) would have to go into the middle: read afresh then.
  std::vector<int64_t> above;
  auto link = db.prepare("SELECT keyword_id, trigger_id FROM trigger_keywords WHERE rowid = ?1;");
  for (int64_t rowid : *new_links) {
    link.reset();
    link.bind(1, rowid);
    if (!link.step()) continue;  // inserted and rolled back to a savepoint
    if (link.column_type(0) != SQLITE_INTEGER ||
        !std::binary_search(keywords_.begin(), keywords_.end(), link.column_int64(0)))
      continue;
    if (link.column_type(1) == SQLITE_NULL) continue;
    if (link.column_type(1) != SQLITE_INTEGER) return false;
    const int64_t id = link.column_int64(1);
    if (ids_.empty() || id > ids_.front()) above.push_back(id);
    else if (!descending_contains(ids_, id)) return false;
  }

  // Which of the kept ids have a trigger row is known as far as they were looked up. That holds
  // where no reported change touched them when the trigger rows were only appended above every
  // earlier one and updated while foreign keys were enforced: such an update cannot move a row
  // that a link names (the key's update is refused, or its action changes the link, which is
  // reported), and it is reported with the rowid the row ends at. Anything else (a delete, an
  // update without foreign keys, a truncating delete) makes every row be looked up again.
  const auto new_triggers = triggers.inserted_after(seen_.triggers_inserted);
  const auto updated = triggers.updated_after(seen_.triggers_updated);
  std::optional<int64_t> top_trigger = seen_.top_trigger;
  const bool rows_followed = triggers.deleted() == seen_.triggers_deleted &&
                             triggers.unchecked_updates() == seen_.triggers_unchecked_updates && new_triggers &&
                             updated && (updated->empty() || links_name_trigger_rows_) &&
                             all_rise(top_trigger, *new_triggers) && now.top_trigger == top_trigger &&
                             holds_an_older_row(now.least_trigger, seen_.top_trigger);
  if (rows_followed) {
    look_up_again(db, *new_triggers);
    look_up_again(db, *updated);
  } else {
    forget_rows();
  }

  std::sort(above.begin(), above.end(), std::greater<>());
  above.erase(std::unique(above.begin(), above.end()), above.end());
  add_on_top(db, above);
  note_seen(db, now);
  return true;
}

void CategoryIds::forget_rows() {
  looked_up_ = 0;
  gone_.clear();
  run_tried_ = false;
}

void CategoryIds::look_up_again(sqlite::Connection& db, std::span<const int64_t> rowids) {
  auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
  for (int64_t id : rowids) {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id, std::greater<>());
    if (at == ids_.end() || *at != id) continue;
    const auto position = static_cast<size_t>(at - ids_.begin());
    if (position >= looked_up_) continue;  // not known yet either way
    row.reset();
    row.bind(1, id);
    const bool present = row.step();
    const auto slot = std::lower_bound(gone_.begin(), gone_.end(), position);
    const bool was_gone = slot != gone_.end() && *slot == position;
    if (present && was_gone) gone_.erase(slot);
    else if (!present && !was_gone) gone_.insert(slot, position);
  }
}

void CategoryIds::add_on_top(sqlite::Connection& db, const std::vector<int64_t>& above) {
  if (above.empty()) return;
  std::vector<size_t> gone;
  auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
  for (size_t at = 0; at < above.size(); ++at) {
    row.reset();
    row.bind(1, above[at]);
    if (!row.step()) gone.push_back(at);
  }
  // The kept ids, and the positions of those already looked up, move down by the new ones.
  for (size_t& at : gone_) at += above.size();
  gone_.insert(gone_.begin(), gone.begin(), gone.end());
  ids_.insert(ids_.begin(), above.begin(), above.end());
  looked_up_ += above.size();
  count_ += static_cast<int64_t>(above.size());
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
  now.commits = db.row_changes().commits();

  // Commands on different connections (tests run several) may ask at once, so the slot has a lock
  // of its own. Ids kept for one connection are only used and updated under that connection's lock.
  static std::mutex guard;
  static Kept kept;
  Kept before;
  {
    std::lock_guard lock(guard);
    before = kept;
  }
  const bool same_source = before.ids && before.connection == now.connection && before.category_id == category_id &&
                           before.schema_version == now.schema_version;
  if (same_source && before.data_version == now.data_version) return before.ids;
  // Every move of the data version since was one of this connection's commits (another
  // connection's commit, a backup or VACUUM into this one moves it without one), so its record of
  // changes tells what they wrote.
  const bool only_own_commits = static_cast<unsigned>(now.commits - before.commits) ==
                                now.data_version - before.data_version;
  now.ids = same_source && only_own_commits && before.ids->follow_own_writes(db)
                ? before.ids
                : std::make_shared<CategoryIds>(CategoryIds::read(db, category_id));
  std::lock_guard lock(guard);
  kept = now;
  return now.ids;
}

}  // namespace ostrel::commands::select_commands
