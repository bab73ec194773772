#include "commands/select_commands/timeline_rows.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "commands/rows.hpp"
#include "commands/select_commands/query_support.hpp"

namespace ostrel::commands::select_commands {
namespace {

// The window's spans by the date_from index. "date_from <= ?2" keeps the same spans (none ends
// before it starts) and lets the index stop at the window's end.
constexpr const char* kWindowSpansSql =
    "SELECT date_from, date_to, id FROM triggers WHERE date_from >= ?1 AND date_to <= ?2 AND date_from <= ?2;";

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
    "WHERE date_from >= ?1 AND date_to <= ?2 AND date_from <= ?2 "
    "ORDER BY triggers.id, trigger_keywords.keyword_id;";

struct WindowSpan {
  int64_t id;
  local_time::Instant from, to;
};

struct Link {
  int64_t trigger_id;
  std::optional<int64_t> keyword_id;  // none: NULL, which sorts first
};

std::vector<TimelineSpan> read_joined(sqlite::Connection& db, const InstantWindow& window) {
  auto st = db.prepare(kJoinedSql);
  st.bind_all(window.from, window.to);
  return collect_rows(st, [](const sqlite::Statement& row) {
    return TimelineSpan{read_instant(row, 0), read_instant(row, 1), !row.column_is_null(2),
                        column::optional_boolean(row, 3)};
  });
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

}  // namespace

std::vector<TimelineSpan> read_timeline_spans(sqlite::Connection& db, const InstantWindow& window) {
  std::vector<WindowSpan> spans;
  {
    auto st = db.prepare(kWindowSpansSql);
    st.bind_all(window.from, window.to);
    while (st.step()) spans.push_back({column::i64(st, 2), read_instant(st, 0), read_instant(st, 1)});
  }
  if (spans.empty()) return {};
  std::sort(spans.begin(), spans.end(), [](const WindowSpan& a, const WindowSpan& b) { return a.id < b.id; });
  const int64_t lo = spans.front().id, hi = spans.back().id;
  // A window's spans are recorded one after the other, so their ids are nearly a run: the focus
  // marks and links of that run are read as two ranges instead of probing for each span.
  if (static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) > 4 * spans.size() + 1024) return read_joined(db, window);

  std::vector<int64_t> focused;
  {
    auto st = db.prepare("SELECT trigger_id FROM focused_triggers WHERE trigger_id >= ?1 AND trigger_id <= ?2;");
    st.bind_all(lo, hi);
    while (st.step())
      if (auto id = integral_id(st, 0)) focused.push_back(*id);
    std::sort(focused.begin(), focused.end());
  }
  std::vector<Link> links;
  {
    auto st = db.prepare(
        "SELECT trigger_id, keyword_id FROM trigger_keywords INDEXED BY trigger_keywords_trigger_id_index "
        "WHERE trigger_id >= ?1 AND trigger_id <= ?2;");
    st.bind_all(lo, hi);
    while (st.step()) {
      if (st.column_type(0) != SQLITE_INTEGER) continue;  // joins no trigger row
      switch (st.column_type(1)) {
        case SQLITE_INTEGER: links.push_back({st.column_int64(0), st.column_int64(1)}); break;
        case SQLITE_NULL: links.push_back({st.column_int64(0), std::nullopt}); break;
        default: return read_joined(db, window);
      }
    }
    std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
      return a.trigger_id != b.trigger_id ? a.trigger_id < b.trigger_id : a.keyword_id < b.keyword_id;
    });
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

  std::vector<TimelineSpan> rows;
  rows.reserve(spans.size() + links.size() / 4);
  auto link = links.begin();
  for (const WindowSpan& s : spans) {
    const bool is_focused = std::binary_search(focused.begin(), focused.end(), s.id);
    while (link != links.end() && link->trigger_id < s.id) ++link;
    if (link == links.end() || link->trigger_id != s.id) {
      rows.push_back({s.from, s.to, is_focused, std::nullopt});
      continue;
    }
    for (; link != links.end() && link->trigger_id == s.id; ++link)
      rows.push_back({s.from, s.to, is_focused, class_of(link->keyword_id)});
  }
  return rows;
}

}  // namespace ostrel::commands::select_commands
