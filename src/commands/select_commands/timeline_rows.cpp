#include "commands/select_commands/timeline_rows.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "commands/rows.hpp"
#include "commands/select_commands/query_support.hpp"

namespace ostrel::commands::select_commands {
namespace {

// Every span of the window ends inside it (none ends before it starts), so its id lies between the
// lowest and the highest id of the spans that end inside it; the date_to index alone gives those,
// without a row read.
constexpr const char* kCandidatesSql =
    "SELECT MIN(id), MAX(id), COUNT(*) FROM triggers WHERE date_to >= ?1 AND date_to <= ?2;";

// The window's spans in id order, read along the table between those ids instead of one look-up
// per index entry. "date_to >= ?1" keeps the same spans (none ends before it starts). The
// columns' numeric affinity would be applied to the bound texts at every comparison; a
// stored-instant text never reads as a number, so comparing without it ("+date_from") matches the
// same rows and spares that work.
constexpr const char* kRangeSpansSql =
    "SELECT id, date_from, date_to FROM triggers NOT INDEXED "
    "WHERE id >= ?3 AND id <= ?4 AND +date_from >= ?1 AND +date_to <= ?2 AND +date_to >= ?1;";

// The same rows in one statement, which probes the focus marks and links of each span. It serves
// the windows whose ids are too scattered for range reads, and links whose keyword id is not an
// integer, whose order among the others only SQLite's own comparison settles.
// `focused_triggers.trigger_id` was declared without a type, so comparing it with the integer
// `triggers.id` applies numeric affinity and its index cannot serve the join; `+triggers.id` has
// no affinity, which lets the lookup use the index; the ids in that table are integers, so the
// same rows match.
constexpr const char* kJoinedSql =
    "SELECT date_from, date_to, focused_triggers.trigger_id, keywords.is_productive FROM triggers "
    "LEFT JOIN focused_triggers ON focused_triggers.trigger_id = +triggers.id "
    "LEFT JOIN trigger_keywords ON trigger_keywords.trigger_id = triggers.id "
    "LEFT JOIN keywords ON keywords.id = trigger_keywords.keyword_id "
    "WHERE date_from >= ?1 AND date_to <= ?2 AND date_to >= ?1 "
    "ORDER BY triggers.id, trigger_keywords.keyword_id;";

// The links of the spans between two ids: the trigger id index gives their rowids without a row
// read. Links are written with their span, so those of a window are nearly a run of rowids too,
// read along the table; links added later to old spans (matching again) scatter them, and then
// each link is looked up from the index.
constexpr const char* kLinkRowidsSql =
    "SELECT MIN(rowid), MAX(rowid), COUNT(*) FROM trigger_keywords INDEXED BY trigger_keywords_trigger_id_index "
    "WHERE trigger_id >= ?1 AND trigger_id <= ?2;";
constexpr const char* kLinkRunSql =
    "SELECT trigger_id, keyword_id FROM trigger_keywords NOT INDEXED "
    "WHERE rowid >= ?3 AND rowid <= ?4 AND trigger_id >= ?1 AND trigger_id <= ?2;";
constexpr const char* kLinksByIndexSql =
    "SELECT trigger_id, keyword_id FROM trigger_keywords INDEXED BY trigger_keywords_trigger_id_index "
    "WHERE trigger_id >= ?1 AND trigger_id <= ?2;";

struct Link {
  int64_t trigger_id;
  std::optional<int64_t> keyword_id;  // none: NULL, which sorts first
};

// Rows between `lo` and `hi` are read along the table when they are at least this dense.
bool dense(int64_t lo, int64_t hi, int64_t count) {
  return static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) <= 4 * static_cast<uint64_t>(count) + 1024;
}

void read_joined(sqlite::Connection& db, const InstantWindow& window, TimelineBuilder& out) {
  auto st = db.prepare(kJoinedSql);
  st.bind_all(window.from, window.to);
  while (st.step())
    out.add({read_instant(st, 0), read_instant(st, 1), !st.column_is_null(2), column::optional_boolean(st, 3)});
}

// The integer a stored id compares equal to, if any: an integer, or a real with no fraction.
std::optional<int64_t> integral_id(const sqlite::Statement& st, int col) {
  switch (st.column_type(col)) {
    case SQLITE_INTEGER: return st.column_int64(col);
    case SQLITE_FLOAT: {
      const double v = st.column_double(col);
      if (std::trunc(v) == v && std::fabs(v) < 9.0e18) return static_cast<int64_t>(v);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// The links of the spans from `lo` to `hi` ordered by trigger id, then keyword id; none when a
// keyword id is neither an integer nor NULL.
std::optional<std::vector<Link>> read_links(sqlite::Connection& db, int64_t lo, int64_t hi) {
  auto rowids = db.prepare(kLinkRowidsSql);
  rowids.bind_all(lo, hi);
  rowids.step();  // an aggregate without grouping always yields one row
  std::vector<Link> links;
  if (rowids.column_is_null(0)) return links;
  const int64_t first = rowids.column_int64(0), last = rowids.column_int64(1), count = rowids.column_int64(2);
  links.reserve(static_cast<size_t>(count));
  const bool run = dense(first, last, count);
  auto st = db.prepare(run ? kLinkRunSql : kLinksByIndexSql);
  st.bind_all(lo, hi);
  if (run) st.bind(3, first).bind(4, last);
  while (st.step()) {
    if (st.column_type(0) != SQLITE_INTEGER) continue;  // joins no trigger row
    switch (st.column_type(1)) {
      case SQLITE_INTEGER: links.push_back({st.column_int64(0), st.column_int64(1)}); break;
      case SQLITE_NULL: links.push_back({st.column_int64(0), std::nullopt}); break;
      default: return std::nullopt;
    }
  }
  std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
    return a.trigger_id != b.trigger_id ? a.trigger_id < b.trigger_id : a.keyword_id < b.keyword_id;
  });
  return links;
}

// Reads stored instants, remembering the last one: spans are recorded back to back, so a span's
// start is usually the text of the previous span's end, which is then not parsed again.
class InstantReader {
 public:
  local_time::Instant read(const sqlite::Statement& st, int col) {
    // Anything but a text fails in read_instant; the type is asked before the text is taken,
    // which would convert it.
    if (st.column_type(col) != SQLITE_TEXT) return read_instant(st, col);
    const std::string_view text = st.column_text_view(col);
    if (known_ && text == last_text_) return last_;
    last_ = read_instant(st, col);
    last_text_.assign(text);
    known_ = true;
    return last_;
  }

 private:
  bool known_ = false;
  std::string last_text_;
  local_time::Instant last_{};
};

}  // namespace

void read_timeline_spans(sqlite::Connection& db, const InstantWindow& window, TimelineBuilder& out) {
  int64_t lo = 0, hi = 0, candidates = 0;
  {
    auto st = db.prepare(kCandidatesSql);
    st.bind_all(window.from, window.to);
    st.step();  // an aggregate without grouping always yields one row
    if (st.column_is_null(0)) return;
    lo = st.column_int64(0), hi = st.column_int64(1), candidates = st.column_int64(2);
  }
  out.reserve(static_cast<size_t>(candidates));
  // A window's spans are recorded one after the other, so their ids are nearly a run: the spans,
  // their focus marks and their links are read as ranges instead of probing for each span.
  auto links = dense(lo, hi, candidates) ? read_links(db, lo, hi) : std::nullopt;
  if (!links) {
    read_joined(db, window, out);
    return;
  }

  std::vector<int64_t> focused;
  {
    auto st = db.prepare("SELECT trigger_id FROM focused_triggers WHERE trigger_id >= ?1 AND trigger_id <= ?2;");
    st.bind_all(lo, hi);
    while (st.step())
      if (auto id = integral_id(st, 0)) focused.push_back(*id);
    std::sort(focused.begin(), focused.end());
  }

  // Each linked keyword's productivity, read once; a link whose keyword row is gone has none.
  auto productive = db.prepare("SELECT is_productive FROM keywords WHERE id = ?1;");
  std::unordered_map<int64_t, std::optional<bool>> classes;
  auto class_of = [&](const std::optional<int64_t>& keyword) -> std::optional<bool> {
    if (!keyword) return std::nullopt;
    auto [it, fresh] = classes.try_emplace(*keyword);
    if (fresh) {
      productive.reset();
      productive.bind(1, *keyword);
      if (productive.step()) it->second = column::optional_boolean(productive, 0);
    }
    return it->second;
  };

  // The spans come in id order, so the focus marks and links are walked alongside them.
  auto spans = db.prepare(kRangeSpansSql);
  spans.bind_all(window.from, window.to, lo, hi);
  auto link = links->cbegin();
  auto mark = focused.cbegin();
  InstantReader instants;
  while (spans.step()) {
    const int64_t id = column::i64(spans, 0);
    const local_time::Instant from = instants.read(spans, 1);
    const local_time::Instant to = instants.read(spans, 2);
    while (mark != focused.cend() && *mark < id) ++mark;
    const bool is_focused = mark != focused.cend() && *mark == id;
    while (link != links->cend() && link->trigger_id < id) ++link;
    if (link == links->cend() || link->trigger_id != id) {
      out.add({from, to, is_focused, std::nullopt});
      continue;
    }
    for (; link != links->cend() && link->trigger_id == id; ++link)
      out.add({from, to, is_focused, class_of(link->keyword_id)});
  }
}

}  // namespace ostrel::commands::select_commands
