#include "matcher/matcher.hpp"

#include <future>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "state/app_state.hpp"

namespace ostrel::matcher {

namespace {

// Keys of the map are ASCII-lowercased; short match texts are lowered on the stack.
constexpr size_t kStackKey = 128;

const KeywordEntry* find_entry(const KeywordMap& map, std::string_view text, std::string& spill) {
  char buf[kStackKey];
  std::string_view key;
  if (text.size() <= kStackKey) {
    for (size_t i = 0; i < text.size(); ++i) buf[i] = ascii_lower(text[i]);
    key = std::string_view(buf, text.size());
  } else {
    spill = ascii_lowercase(text);
    key = spill;
  }
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string ascii_lowercase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = ascii_lower(c);
  return s;
}

namespace {

template <class Input, class TextOf>
KeywordMatch apply_rule(std::span<const Input> inputs, const KeywordMap& keyword_map, TextOf text_of) {
  const KeywordEntry* kept = nullptr;
  bool unproductive = false;
  std::string spill;
  for (const auto& input : inputs) {
    std::optional<std::string_view> present = text_of(input);
    if (!present || !input.automaton) continue;
    std::string_view text = *present;
    size_t pos = 0;
    Match m;
    while (input.automaton->next_match(text, pos, m)) {
      const KeywordEntry* entry = find_entry(keyword_map, text.substr(m.start, m.end - m.start), spill);
      // A match the map does not know (a rebuild failed half-way) ends this text's scan.
      if (!entry) break;
      if (entry->productivity == true) {
        KeywordMatch r{{entry->id}, {}, true};
        for (const auto& c : entry->categories) r.category_ids.push_back(c.id);
        return r;
      }
      if (entry->productivity == false) unproductive = true;
      if (!kept) kept = entry;
      pos = m.end > m.start ? m.end : m.end + 1;
    }
  }
  KeywordMatch r;
  if (kept) {
    r.keyword_ids.push_back(kept->id);
    for (const auto& c : kept->categories) r.category_ids.push_back(c.id);
  }
  if (unproductive) r.is_productive = false;
  return r;
}

}  // namespace

KeywordMatch match_keywords(std::span<const MatchInput> inputs, const KeywordMap& keyword_map) {
  return apply_rule(inputs, keyword_map, [](const MatchInput& in) -> std::optional<std::string_view> {
    if (!in.text || !*in.text) return std::nullopt;
    return std::string_view(**in.text);
  });
}

KeywordMatch match_texts(std::span<const TextInput> inputs, const KeywordMap& keyword_map) {
  return apply_rule(inputs, keyword_map, [](const TextInput& in) { return in.text; });
}

namespace {

// One enabled keyword as the database holds it.
struct KeywordRow {
  std::string key;
  KeywordEntry entry;
  bool in_url = false, in_title = false, in_executable = false;
};

// The enabled keywords in the order the keyword query returns them, each with its categories in
// the order of their links. Two statements, one pass over each table.
std::vector<KeywordRow> read_keywords(sqlite::Connection& conn) {
  std::vector<KeywordRow> rows;
  std::unordered_map<int64_t, size_t> index;
  auto keywords = conn.prepare(
      "SELECT id, keyword, is_productive, check_in_url, check_in_title, check_in_executable_name FROM keywords "
      "WHERE is_disabled = 0;");
  while (keywords.step()) {
    KeywordRow r;
    r.entry.id = keywords.column_int64(0);
    r.key = ascii_lowercase(keywords.column_text(1));
    r.entry.productivity = keywords.column_optional_bool(2);
    r.in_url = keywords.column_bool(3);
    r.in_title = keywords.column_bool(4);
    r.in_executable = keywords.column_bool(5);
    index.emplace(r.entry.id, rows.size());
    rows.push_back(std::move(r));
  }
  auto links = conn.prepare(
      "SELECT category_keywords.keyword_id, category_id, categories.name FROM category_keywords INNER JOIN "
      "categories ON categories.id = category_keywords.category_id ORDER BY category_keywords.rowid;");
  while (links.step()) {
    auto it = index.find(links.column_int64(0));
    if (it == index.end()) continue;  // a disabled keyword's link
    rows[it->second].entry.categories.push_back(db_types::Category{links.column_int64(1), links.column_text(2)});
  }
  return rows;
}

MatcherParts build_matcher(std::vector<KeywordRow> rows) {
  MatcherParts parts;
  std::vector<std::string> url, title, executable;
  parts.keyword_map.reserve(rows.size());
  for (auto& r : rows) {
    // An empty pattern would match between every two bytes and find no keyword of its own.
    if (r.key.empty()) continue;
    if (r.in_url) url.push_back(r.key);
    if (r.in_title) title.push_back(r.key);
    if (r.in_executable) executable.push_back(r.key);
    // Of two keywords that differ only in letter case, the one read later owns the key.
    parts.keyword_map.insert_or_assign(std::move(r.key), std::move(r.entry));
  }
  // The automata are independent: the URL and executable-name ones are built on a second thread
  // while this one builds the title automaton (most keywords are title keywords).
  auto others = std::async(std::launch::async,
                           [&] { return std::pair(Automaton::build(url), Automaton::build(executable)); });
  parts.title = Automaton::build(title);
  std::tie(parts.url, parts.executable_name) = others.get();
  return parts;
}

}  // namespace

MatcherParts load_matcher(sqlite::Connection& conn) { return build_matcher(read_keywords(conn)); }

void generate_matcher(const shell::AppHandle& app) {
  auto& state = app.state<AppState>();
  // Rebuilds run one at a time, so the one that read the database last is also swapped in last.
  std::lock_guard serial(state.matcher_rebuild);
  std::vector<KeywordRow> rows;
  {
    auto db = state.db.lock();
    rows = read_keywords(*db);
  }
  // Built aside with no lock held, so a failure leaves the previous matcher whole and neither the
  // commands nor the tracker wait for the automata.
  MatcherParts parts = build_matcher(std::move(rows));
  {
    // Lock order: url, title, executable name, map; released in reverse.
    auto url = state.url_matcher.write();
    auto title = state.title_matcher.write();
    auto executable = state.executable_name_matcher.write();
    auto map = state.keyword_map.write();
    std::swap(*url, parts.url);
    std::swap(*title, parts.title);
    std::swap(*executable, parts.executable_name);
    std::swap(*map, parts.keyword_map);
  }
}

}  // namespace ostrel::matcher
