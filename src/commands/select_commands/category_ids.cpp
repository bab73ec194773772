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

// Ids new to a list read afresh are looked up while the known rows are carried over, up to this
// many (a few ms); the carrying stops before the next one, and the ids from there on are looked up
// as pages reach them, as after any fresh read. A change that links many past spans to the
// category (a keyword joining it) so costs its first page little more than reading the links.
constexpr size_t kMostLookUpsWhileCarrying = 4096;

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

CategoryIds CategoryIds::read(sqlite::Connection& db, const std::optional<int64_t>& category_id,
                              const CategoryIds* before) {
  // Each keyword's links come from the (keyword_id, trigger_id) key in id order, so no temporary
  // B-tree is built.
  std::optional<LinkIds> links = collect_link_ids(db, category_id);
  if (!links) links = step_link_ids(db, category_id);
  CategoryIds out;
  out.category_id_ = category_id;
  out.link_changes_ = CategoryLinkChanges::start(db);
  out.ids_ = std::move(links->distinct);
  out.only_integers_ = links->only_integers;
  out.count_ = out.only_integers_ ? static_cast<int64_t>(out.ids_.size()) : count_distinct_links(db, category_id);
  out.keywords_ = category_keyword_ids(db, category_id);
  // A foreign key from the links to the trigger rows, however its actions are declared.
  auto key = db.prepare(
      "SELECT 1 FROM pragma_foreign_key_list('trigger_keywords') WHERE \"from\" = 'trigger_id' "
      "AND \"table\" = 'triggers' AND (\"to\" IS NULL OR \"to\" = 'id');");
  out.links_name_trigger_rows_ = key.step();
  const Bounds bounds = read_bounds(db);
  if (before) out.take_known_rows(db, *before, bounds);
  out.note_seen(db, bounds);
  return out;
}

CategoryIds::Bounds CategoryIds::read_bounds(sqlite::Connection& db) {
  auto st = db.prepare("SELECT (SELECT MIN(rowid) FROM triggers), (SELECT MAX(rowid) FROM triggers);");
  st.step();
  return {st.column_optional_int64(0), st.column_optional_int64(1)};
}

void CategoryIds::note_seen(sqlite::Connection& db, const Bounds& bounds) {
  const auto& changes = db.row_changes();
  const auto& triggers = changes.table("triggers");
  seen_.triggers_inserted = triggers.inserted();
  seen_.triggers_updated = triggers.updated();
  seen_.triggers_deleted = triggers.deleted();
  seen_.triggers_unchecked_updates = triggers.unchecked_updates();
  seen_.rollbacks = changes.rollbacks();
  seen_.top_trigger = bounds.top_trigger;
}

bool CategoryIds::follow_own_writes(sqlite::Connection& db) {
  // A count made by SQL over values that are not integers is not kept up to date here.
  if (!only_integers_) return false;
  // No category id names no links, whatever was written.
  const std::optional<TouchedSpans> touched = category_id_ ? link_changes_.since(db, *category_id_, keywords_)
                                                           : TouchedSpans{};
  if (!touched) return false;
  const Bounds now = read_bounds(db);
  const auto rows = changed_trigger_rows(db.row_changes(), now);
  if (!rows) forget_rows();
  take_touched(db, *touched);
  if (rows) {
    look_up_again(db, rows->inserted);
    look_up_again(db, rows->updated);
    look_up_again(db, rows->deleted);
  }
  note_seen(db, now);
  return true;
}

void CategoryIds::take_touched(sqlite::Connection& db, const TouchedSpans& touched) {
  if (category_id_) keywords_ = touched.keywords;
  std::vector<int64_t> joining;
  for (int64_t id : touched.linked)
    if (!descending_contains(ids_, id)) joining.push_back(id);
  const bool leaving = std::any_of(touched.unlinked.begin(), touched.unlinked.end(),
                                   [&](int64_t id) { return descending_contains(ids_, id); });
  // The usual change: the links of new spans, above every kept id, or links of listed spans
  // written again. A touched span may have lost its row and got it back with its links (an update
  // that moves a row is refused only while a link names it), so each listed one is looked up again.
  if (!leaving && (joining.empty() || ids_.empty() || joining.back() > ids_.front())) {
    look_up_again(db, touched.linked);
    add_on_top(db, joining);
    return;
  }

  // Otherwise the lists are merged, highest first. What is known of an untouched id goes with it;
  // touched ids among those known (at or above the deepest id looked up, or anywhere when all
  // were) are looked up; from the first id below them on, nothing is known.
  const bool all_known = looked_up_ == ids_.size();
  const bool any_known = looked_up_ > 0;
  const int64_t deepest = any_known ? ids_[looked_up_ - 1] : 0;
  std::vector<int64_t> ids;
  std::vector<size_t> gone;
  ids.reserve(ids_.size() + joining.size());
  auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
  bool known = true;
  size_t looked_up = 0;
  size_t old = 0, old_gone = 0, join = 0, leave = 0, touch = 0;
  while (old < ids_.size() || join < joining.size()) {
    const bool from_old = join == joining.size() || (old < ids_.size() && ids_[old] > joining[join]);
    const int64_t id = from_old ? ids_[old] : joining[join];
    while (leave < touched.unlinked.size() && touched.unlinked[leave] > id) ++leave;
    while (touch < touched.linked.size() && touched.linked[touch] > id) ++touch;
    const bool left = leave < touched.unlinked.size() && touched.unlinked[leave] == id;
    const bool was_touched = touch < touched.linked.size() && touched.linked[touch] == id;
    bool present = true;
    if (known && !(all_known || (any_known && id >= deepest))) {
      known = false;
      looked_up = ids.size();
    }
    if (known && !left) {
      if (was_touched) {
        row.reset();
        row.bind(1, id);
        present = row.step();
      } else {
        while (old_gone < gone_.size() && gone_[old_gone] < old) ++old_gone;
        present = old_gone == gone_.size() || gone_[old_gone] != old;
      }
    }
    if (from_old) ++old;
    else ++join;
    if (left) continue;
    if (!present) gone.push_back(ids.size());
    ids.push_back(id);
  }
  if (known) looked_up = ids.size();
  ids_ = std::move(ids);
  gone_ = std::move(gone);
  looked_up_ = looked_up;
  count_ = static_cast<int64_t>(ids_.size());
}

std::optional<CategoryIds::ChangedTriggerRows> CategoryIds::changed_trigger_rows(const sqlite::RowChanges& changes,
                                                                                 const Bounds& now) const {
  // Which of the kept ids have a trigger row is known as far as they were looked up. That holds,
  // but for the rows the record names, where the trigger rows were only appended above every
  // earlier one, deleted, and updated while foreign keys were enforced: such an update cannot move
  // a row that a link names (the key's update is refused, or its action changes the link, which is
  // reported), and it is reported with the rowid the row ends at; a delete, a cascade's too, is
  // reported with the rowid it leaves free. Anything else (an update without foreign keys, a
  // rollback, a truncating delete, more changes than the record keeps) makes every row be looked
  // up again.
  const auto& triggers = changes.table("triggers");
  if (changes.rollbacks() != seen_.rollbacks || triggers.unchecked_updates() != seen_.triggers_unchecked_updates)
    return std::nullopt;
  const auto inserted = triggers.inserted_after(seen_.triggers_inserted);
  const auto updated = triggers.updated_after(seen_.triggers_updated);
  const auto deleted = triggers.deleted_after(seen_.triggers_deleted);
  if (!inserted || !updated || !deleted || (!updated->empty() && !links_name_trigger_rows_)) return std::nullopt;
  std::optional<int64_t> top = seen_.top_trigger;
  if (!all_rise(top, *inserted)) return std::nullopt;
  // The table ends at its last append, or below it when rows were deleted, and still holds a row
  // from before: no truncating delete took its rows without a report (rows added since all lie
  // above the old ones).
  const bool ends_as_written = now.top_trigger == top || (!deleted->empty() && now.top_trigger < top);
  if (!ends_as_written || !holds_an_older_row(now.least_trigger, seen_.top_trigger)) return std::nullopt;
  return ChangedTriggerRows{*inserted, *updated, *deleted};
}

void CategoryIds::take_known_rows(sqlite::Connection& db, const CategoryIds& before, const Bounds& now) {
  if (before.looked_up_ == 0) return;
  const auto rows = before.changed_trigger_rows(db.row_changes(), now);
  // With the links unchanged an update cannot have moved a named row (see changed_trigger_rows).
  // Once the links changed it can: with a span's links gone its row may move to another id, and a
  // link written with foreign keys off may then name the old id again, whose row the record never
  // reported as gone. So nothing is carried past an update of the trigger rows (the app itself
  // only appends and deletes them).
  if (!rows || !rows->updated.empty()) return;

  // Where the lists begin alike (a link change seldom changes which ids are listed), the ids keep
  // their places and what is known of them.
  const auto known = static_cast<std::ptrdiff_t>(std::min(ids_.size(), before.looked_up_));
  size_t at = static_cast<size_t>(std::mismatch(ids_.begin(), ids_.begin() + known, before.ids_.begin()).first -
                                  ids_.begin());
  gone_.assign(before.gone_.begin(), std::lower_bound(before.gone_.begin(), before.gone_.end(), at));
  // From there both lists run highest first: walk them side by side, taking each id's known
  // presence from `before` when it holds the id and looking it up when it does not, down to the
  // lowest id `before` had looked up.
  const int64_t deepest = before.ids_[before.looked_up_ - 1];
  auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
  size_t old = at, old_gone = gone_.size(), look_ups = 0;
  for (; at < ids_.size() && ids_[at] >= deepest; ++at) {
    const int64_t id = ids_[at];
    while (before.ids_[old] > id) ++old;  // stops at `deepest` at the latest
    bool present = false;
    if (before.ids_[old] == id) {
      while (old_gone < before.gone_.size() && before.gone_[old_gone] < old) ++old_gone;
      present = old_gone == before.gone_.size() || before.gone_[old_gone] != old;
    } else {
      if (look_ups == kMostLookUpsWhileCarrying) break;
      ++look_ups;
      row.reset();
      row.bind(1, id);
      present = row.step();
    }
    if (!present) gone_.push_back(at);
  }
  looked_up_ = at;
  // The rows the record names may have come or gone since `before` looked them up.
  look_up_again(db, rows->inserted);
  look_up_again(db, rows->deleted);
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
  auto& changes = db.row_changes();
  now.commits = changes.commits();
  // Spans are deleted in bulk ("Delete all uncategorized"); the kept ids follow such deletes too.
  changes.keep_many_deletes("triggers");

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
  const bool own_writes = same_source && only_own_commits;
  now.ids = own_writes && before.ids->follow_own_writes(db)
                ? before.ids
                : std::make_shared<CategoryIds>(
                      CategoryIds::read(db, category_id, own_writes ? before.ids.get() : nullptr));
  std::lock_guard lock(guard);
  kept = now;
  return now.ids;
}

}  // namespace ostrel::commands::select_commands
