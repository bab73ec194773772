#include "commands/select_commands/category_ids.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <string>

namespace ostrel::commands::select_commands {
namespace {

// The block of an id and the id of a block's bit; the shift rounds down for negative ids too.
int64_t key_of(int64_t id) { return id >> 6; }
int64_t id_of(int64_t key, int bit) {
  return static_cast<int64_t>((static_cast<uint64_t>(key) << 6) | static_cast<uint64_t>(bit));
}
uint64_t bit_of(int64_t id) { return uint64_t{1} << (static_cast<uint64_t>(id) & 63); }
int highest_bit(uint64_t bits) { return 63 - std::countl_zero(bits); }

// The maps below cover at most this many ids (2 MB), enough for decades of spans.
constexpr uint64_t kMostMappedIds = uint64_t{1} << 24;

// A bit for each id of the blocks from the one of `lo` to the one of `hi`.
struct IdMap {
  int64_t lowest_key = 0;
  std::vector<uint64_t> words;  // words[w] is the block of key lowest_key + w

  // None when the range is too wide to map.
  static std::optional<IdMap> over(int64_t lo, int64_t hi) {
    const uint64_t blocks = static_cast<uint64_t>(key_of(hi) - key_of(lo)) + 1;
    if (blocks > kMostMappedIds / 64) return std::nullopt;
    return IdMap{key_of(lo), std::vector<uint64_t>(blocks)};
  }
  // `id` lies within the mapped range.
  void set(int64_t id) { words[static_cast<uint64_t>(key_of(id) - lowest_key)] |= bit_of(id); }
  uint64_t block(int64_t key) const { return words[static_cast<uint64_t>(key - lowest_key)]; }
};

constexpr const char* kCategoryLinksSql =
    "FROM category_keywords CROSS JOIN trigger_keywords ON trigger_keywords.keyword_id = category_keywords.keyword_id "
    "WHERE category_keywords.category_id = ?1;";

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

// What a row look-up costs in other work, for choosing how to settle which ids have a row: about
// 1 µs, as much as counting this many rows of `triggers` (its smallest index, page by page) or as
// reading this many row ids from that index.
constexpr uint64_t kRowsCountedPerLookUp = 25;
constexpr uint64_t kRowIdsReadPerLookUp = 10;

// Whether ids spread evenly from `lo` to `hi` all have a row. Rows deleted here and there (as
// "Delete all uncategorized" leaves the table) show in a few look-ups, so the table is not counted
// for nothing.
bool spread_ids_have_rows(sqlite::Connection& db, int64_t lo, int64_t hi) {
  constexpr uint64_t kSteps = 64;
  const uint64_t step = (static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo)) / kSteps;
  auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
  for (uint64_t i = 0; i <= kSteps; ++i) {
    row.reset();
    row.bind(1, static_cast<int64_t>(static_cast<uint64_t>(lo) + step * i));
    if (!row.step()) return false;
  }
  return true;
}

// The ids of the category last asked for, with the state of the database they stand for.
struct Kept {
  uint64_t connection = 0;
  std::optional<int64_t> category_id;
  int64_t schema_version = 0;
  unsigned data_version = 0;  // moves with every commit and with a backup or VACUUM into the connection
  std::shared_ptr<CategoryIds> ids;
};

int64_t read_int(sqlite::Connection& db, const char* sql) {
  auto st = db.prepare(sql);
  st.step();
  return st.column_int64(0);
}

}  // namespace

CategoryIds CategoryIds::read(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  auto range = db.prepare("SELECT (SELECT MIN(id) FROM triggers), (SELECT MAX(id) FROM triggers);");
  range.step();
  const std::optional<int64_t> lo = range.column_optional_int64(0), hi = range.column_optional_int64(1);

  // The ids go straight into a bit per id of the trigger table's id range, without a row handed
  // back for each link; the others (all of them when the range is too wide to map) are kept aside.
  // Each keyword's links come from the (keyword_id, trigger_id) key in id order, so no temporary
  // B-tree is built.
  std::optional<IdMap> map;
  if (lo) map = IdMap::over(*lo, *hi);
  std::vector<int64_t> others;
  bool only_integers = true;
  sqlite::ValueSink sink = [&](sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER: {
        const int64_t id = sqlite3_value_int64(value);
        if (map && *lo <= id && id <= *hi) map->set(id);
        else others.push_back(id);
        break;
      }
      case SQLITE_NULL: break;  // counted by no COUNT(DISTINCT), joined to no trigger
      default: only_integers = false;
    }
  };
  auto st = db.prepare(std::string("SELECT each_value(?2, trigger_keywords.trigger_id) ") + kCategoryLinksSql);
  st.bind_all(category_id);
  st.bind_sink(2, sink);
  st.step();  // an aggregate without grouping yields one row
  std::sort(others.begin(), others.end(), std::greater<>());
  others.erase(std::unique(others.begin(), others.end()), others.end());

  CategoryIds out;
  if (map) {
    // The map itself, highest block first: no copy of the ids is made.
    out.blocks_ = std::move(map->words);
    std::reverse(out.blocks_.begin(), out.blocks_.end());
    out.top_key_ = map->lowest_key + static_cast<int64_t>(out.blocks_.size()) - 1;
  } else if (lo) {
    for (int64_t id : others) {
      if (id > *hi || id < *lo) continue;  // no row can have it
      if (out.keys_.empty() || out.keys_.back() != key_of(id))
        out.keys_.push_back(key_of(id)), out.blocks_.push_back(0);
      out.blocks_.back() |= bit_of(id);
    }
  }
  for (uint64_t bits : out.blocks_) out.unsettled_ids_ += static_cast<uint64_t>(std::popcount(bits));
  if (lo) out.lowest_row_ = *lo, out.highest_row_ = *hi;
  // Without a map, `others` holds the mapped ids too; with one, the two are apart.
  const uint64_t distinct = (map ? out.unsettled_ids_ : 0) + others.size();
  out.count_ = only_integers ? static_cast<int64_t>(distinct) : count_distinct_links(db, category_id);
  return out;
}

std::vector<int64_t> CategoryIds::page(sqlite::Connection& db, int64_t offset, int64_t limit) {
  std::vector<int64_t> out;
  // Fewer ids than the offset: no row can be ranked there, whatever is looked up.
  const uint64_t listable = settled_ids_ + unsettled_ids_;
  if (offset < 0 || limit < 1 || static_cast<uint64_t>(offset) >= listable) return out;
  const uint64_t first = static_cast<uint64_t>(offset);
  const uint64_t wanted = first + std::min(static_cast<uint64_t>(limit), listable - first);

  if (settled_ids_ < wanted && settled_ < blocks_.size()) settle_in_bulk(db, wanted - settled_ids_);
  if (settled_ids_ < wanted && settled_ < blocks_.size()) {
    // Look up rows, highest id first and a block at a time, until the page's last rank has a row
    // or the ids run out.
    auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
    while (settled_ids_ < wanted && settled_ < blocks_.size()) {
      uint64_t& bits = blocks_[settled_];
      const int64_t block_key = key(settled_++);
      unsettled_ids_ -= static_cast<uint64_t>(std::popcount(bits));
      for (uint64_t rest = bits; rest != 0;) {
        const int bit = highest_bit(rest);
        rest &= ~(uint64_t{1} << bit);
        row.reset();
        row.bind(1, id_of(block_key, bit));
        if (!row.step()) bits &= ~(uint64_t{1} << bit);
      }
      settled_ids_ += static_cast<uint64_t>(std::popcount(bits));
    }
  }

  // Skip the first ids of the settled blocks, then take the page's.
  uint64_t skip = first;
  for (size_t i = 0; i < settled_ && out.size() < wanted - first; ++i) {
    const uint64_t n = static_cast<uint64_t>(std::popcount(blocks_[i]));
    if (skip >= n) {
      skip -= n;
      continue;
    }
    for (uint64_t rest = blocks_[i]; rest != 0 && out.size() < wanted - first;) {
      const int bit = highest_bit(rest);
      rest &= ~(uint64_t{1} << bit);
      if (skip > 0) --skip;
      else out.push_back(id_of(key(i), bit));
    }
  }
  return out;
}

void CategoryIds::settle_in_bulk(sqlite::Connection& db, uint64_t look_ups) {
  // The blocks the page reaches, with a margin for ids whose row is gone, and the lowest id of the
  // table's range that they reach.
  size_t reach = settled_;
  for (uint64_t ids = 0; reach < blocks_.size() && ids < look_ups + look_ups / 16 + 64; ++reach)
    ids += static_cast<uint64_t>(std::popcount(blocks_[reach]));
  const int64_t lowest_reached = reach == blocks_.size() ? lowest_row_
                                                         : std::max(id_of(key(reach - 1), 0), lowest_row_);
  // What each way costs, in look-ups: counting every row (after a few look-ups that may find gaps
  // first), or reading the row ids from there up (and preparing the statements).
  const uint64_t count_cost =
      (static_cast<uint64_t>(highest_row_) - static_cast<uint64_t>(lowest_row_)) / kRowsCountedPerLookUp + 64;
  const uint64_t read_cost =
      (static_cast<uint64_t>(highest_row_) - static_cast<uint64_t>(lowest_reached)) / kRowIdsReadPerLookUp + 64;

  if (!run_tried_ && count_cost < std::min(look_ups, read_cost)) {
    run_tried_ = true;
    // Row ids are distinct integers, so as many of them as the range holds are all of them.
    // COUNT(*) counts the smallest index page by page.
    if (spread_ids_have_rows(db, lowest_row_, highest_row_) &&
        static_cast<uint64_t>(read_int(db, "SELECT COUNT(*) FROM triggers;")) - 1 ==
            static_cast<uint64_t>(highest_row_) - static_cast<uint64_t>(lowest_row_)) {
      settle_all_as_present();
      return;
    }
  }
  // The ids of the rows are read from the smallest index that holds them all (the table's own
  // pages are several times larger), as far down as the page reaches.
  if (look_ups <= read_cost) return;
  std::optional<IdMap> rows = IdMap::over(lowest_row_, highest_row_);
  if (!rows) return;
  sqlite::ValueSink sink = [&](sqlite3_value* value) {
    const int64_t id = sqlite3_value_int64(value);
    if (lowest_row_ <= id && id <= highest_row_) rows->set(id);  // always, in the same state of the table
  };
  const auto read_row_ids = [&](const char* sql, std::optional<int64_t> from = std::nullopt) {
    auto st = db.prepare(sql);
    st.bind_sink(1, sink);
    if (from) st.bind(2, *from);
    st.step();  // an aggregate without grouping yields one row
  };

  if (reach == blocks_.size()) {
    read_row_ids("SELECT each_value(?1, id) FROM triggers;");  // a scan of that index
  } else {
    // Spans are recorded in the order of their ends, so the rows from the lowest id reached up are
    // about those that end no earlier than its row (a range of the date_to index). Reached ids
    // that this leaves unfound are looked up one by one, or, when there are many, the whole index
    // is read after all.
    read_row_ids(
        "SELECT each_value(?1, id) FROM triggers WHERE date_to >= "
        "(SELECT date_to FROM triggers WHERE id >= ?2 ORDER BY id LIMIT 1);",
        lowest_reached);
    uint64_t unfound = 0;
    for (size_t i = settled_; i < reach; ++i)
      unfound += static_cast<uint64_t>(std::popcount(blocks_[i] & ~rows->block(key(i))));
    if (unfound > (static_cast<uint64_t>(lowest_reached) - static_cast<uint64_t>(lowest_row_)) / kRowIdsReadPerLookUp) {
      read_row_ids("SELECT each_value(?1, id) FROM triggers;");
    } else if (unfound > 0) {
      auto row = db.prepare("SELECT 1 FROM triggers WHERE id = ?1;");
      for (size_t i = settled_; i < reach; ++i) {
        for (uint64_t rest = blocks_[i] & ~rows->block(key(i)); rest != 0;) {
          const int bit = highest_bit(rest);
          rest &= ~(uint64_t{1} << bit);
          row.reset();
          row.bind(1, id_of(key(i), bit));
          if (row.step()) rows->set(id_of(key(i), bit));
        }
      }
    }
  }
  // The reached blocks keep the ids found.
  for (size_t i = settled_; i < reach; ++i) {
    unsettled_ids_ -= static_cast<uint64_t>(std::popcount(blocks_[i]));
    blocks_[i] &= rows->block(key(i));
    settled_ids_ += static_cast<uint64_t>(std::popcount(blocks_[i]));
  }
  settled_ = reach;
}

void CategoryIds::settle_all_as_present() {
  settled_ = blocks_.size();
  settled_ids_ += unsettled_ids_;
  unsettled_ids_ = 0;
}

std::shared_ptr<CategoryIds> category_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  // The first read of the transaction fixes the state it sees; the versions are that state's.
  Kept now;
  now.connection = db.serial();
  now.category_id = category_id;
  now.schema_version = read_int(db, "PRAGMA schema_version;");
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
