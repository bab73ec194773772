#include "commands/select_commands/category_link_changes.hpp"

#include <algorithm>
#include <functional>
#include <string>

namespace ostrel::commands::select_commands {
namespace {

// Past this many touched spans, reading all of the category's links again (some 20 ms for a
// quarter of a million) costs less than asking for each whether the category links it and whether
// it has a row (some 3-4 µs a span).
constexpr size_t kMostTouchedSpans = 6'000;

// The positions of `names` among the table's columns (-1 for a name it does not have).
std::vector<int> column_positions(sqlite::Connection& db, const char* table, std::initializer_list<const char*> names) {
  std::vector<int> out(names.size(), -1);
  auto st = db.prepare("SELECT cid, name FROM pragma_table_info(?1);");
  st.bind(1, std::string(table));
  while (st.step()) {
    const std::string name = st.column_text(1);
    size_t at = 0;
    for (const char* wanted : names) {
      if (name == wanted) out[at] = static_cast<int>(st.column_int64(0));
      ++at;
    }
  }
  return out;
}

const sqlite::ChangedRows* watch(sqlite::Connection& db, const char* table, std::initializer_list<const char*> names) {
  const std::vector<int> columns = column_positions(db, table, names);
  if (std::find(columns.begin(), columns.end(), -1) != columns.end()) return nullptr;
  return &db.changed_values().watch(table, columns);
}

bool contains(std::span<const int64_t> ascending, int64_t value) {
  return std::binary_search(ascending.begin(), ascending.end(), value);
}

}  // namespace

std::vector<int64_t> category_keyword_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id) {
  std::vector<int64_t> out;
  auto st = db.prepare("SELECT keyword_id FROM category_keywords WHERE category_id = ?1 ORDER BY keyword_id;");
  st.bind_all(category_id);
  while (st.step()) out.push_back(st.column_int64(0));
  return out;
}

CategoryLinkChanges CategoryLinkChanges::start(sqlite::Connection& db) {
  CategoryLinkChanges out;
  out.links_ = watch(db, "trigger_keywords", {"keyword_id", "trigger_id"});
  out.memberships_ = watch(db, "category_keywords", {"category_id", "keyword_id"});
  if (out.links_) out.links_seen_ = out.links_->count(), out.links_irregular_ = out.links_->irregular();
  if (out.memberships_)
    out.memberships_seen_ = out.memberships_->count(), out.memberships_irregular_ = out.memberships_->irregular();
  return out;
}

std::optional<TouchedSpans> CategoryLinkChanges::since(sqlite::Connection& db, int64_t category_id,
                                                       std::span<const int64_t> keywords) {
  if (!links_ || !memberships_ || links_->irregular() != links_irregular_ ||
      memberships_->irregular() != memberships_irregular_)
    return std::nullopt;
  const auto links = links_->after(links_seen_);
  const auto memberships = memberships_->after(memberships_seen_);
  if (!links || !memberships) return std::nullopt;

  // Keywords that joined or left the category: each of their spans may have changed sides.
  std::vector<int64_t> moved;
  for (size_t at = 0; at + 1 < memberships->size(); at += 2)
    if ((*memberships)[at] == category_id) moved.push_back((*memberships)[at + 1]);
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());

  TouchedSpans out;
  out.keywords = moved.empty() ? std::vector<int64_t>(keywords.begin(), keywords.end())
                               : category_keyword_ids(db, category_id);
  std::vector<int64_t> touched;
  for (size_t at = 0; at + 1 < links->size(); at += 2) {
    const int64_t keyword = (*links)[at];
    if (contains(keywords, keyword) || contains(out.keywords, keyword)) touched.push_back((*links)[at + 1]);
  }
  // The spans of a keyword that is in the category now are linked to it for certain.
  std::vector<int64_t> joined;
  auto spans_of = db.prepare("SELECT trigger_id FROM trigger_keywords WHERE keyword_id = ?1;");
  for (int64_t keyword : moved) {
    const bool joins = contains(out.keywords, keyword);
    spans_of.reset();
    spans_of.bind(1, keyword);
    while (spans_of.step()) {
      if (spans_of.column_type(0) == SQLITE_NULL) continue;  // names no span
      if (spans_of.column_type(0) != SQLITE_INTEGER || touched.size() + joined.size() == kMostTouchedSpans)
        return std::nullopt;
      (joins ? joined : touched).push_back(spans_of.column_int64(0));
    }
  }
  const auto descending_distinct = [](std::vector<int64_t>& ids) {
    std::sort(ids.begin(), ids.end(), std::greater<>());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  };
  descending_distinct(touched);
  descending_distinct(joined);
  if (touched.size() + joined.size() > kMostTouchedSpans) return std::nullopt;

  // Whether a keyword of the category links each of the others now.
  auto links_of = db.prepare("SELECT keyword_id FROM trigger_keywords WHERE trigger_id = ?1;");
  auto next_joined = joined.begin();
  for (int64_t span : touched) {
    while (next_joined != joined.end() && *next_joined > span) out.linked.push_back(*next_joined++);
    if (next_joined != joined.end() && *next_joined == span) continue;  // taken with the joined ones
    links_of.reset();
    links_of.bind(1, span);
    bool linked = false;
    while (!linked && links_of.step())
      linked = links_of.column_type(0) == SQLITE_INTEGER && contains(out.keywords, links_of.column_int64(0));
    (linked ? out.linked : out.unlinked).push_back(span);
  }
  out.linked.insert(out.linked.end(), next_joined, joined.end());
  links_seen_ = links_->count();
  memberships_seen_ = memberships_->count();
  return out;
}

}  // namespace ostrel::commands::select_commands
