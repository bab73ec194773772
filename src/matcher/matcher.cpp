#include "matcher/matcher.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <string>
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

// The enabled keywords and their category links as the database holds them, in plain values: the
// reading is all that is done under the database lock, and the map and the automata are made
// from this afterwards.
struct KeywordsRead {
  struct Keyword {
    int64_t id = 0;
    size_t key_begin = 0, key_size = 0;  // the key text in `keys`
    std::optional<bool> productivity;
    bool in_url = false, in_title = false, in_executable = false;
  };
  std::string keys;                                // the key texts of all keywords, back to back
  std::vector<Keyword> keywords;                   // in id order
  std::vector<std::pair<int64_t, int64_t>> links;  // (keyword id, category id) in the order of the links
  std::unordered_map<int64_t, std::string> category_names;

  std::string_view key(const Keyword& k) const { return std::string_view(keys).substr(k.key_begin, k.key_size); }
};

// Three statements, one pass over each table. `expected` keywords are room made up front.
KeywordsRead read_keywords(sqlite::Connection& conn, size_t expected) {
  KeywordsRead r;
  r.keywords.reserve(expected);
  auto keywords = conn.prepare(
      "SELECT id, keyword, is_productive, check_in_url, check_in_title, check_in_executable_name FROM keywords "
      "WHERE is_disabled = 0 ORDER BY id;");
  while (keywords.step()) {
    KeywordsRead::Keyword k;
    k.id = keywords.column_int64(0);
    std::string_view text = keywords.column_text_view(1);
    k.key_begin = r.keys.size();
    k.key_size = text.size();
    for (char c : text) r.keys.push_back(ascii_lower(c));
    k.productivity = keywords.column_optional_bool(2);
    k.in_url = keywords.column_bool(3);
    k.in_title = keywords.column_bool(4);
    k.in_executable = keywords.column_bool(5);
    r.keywords.push_back(k);
  }
  r.links.reserve(r.keywords.size() + r.keywords.size() / 4);
  auto links = conn.prepare("SELECT keyword_id, category_id FROM category_keywords ORDER BY rowid;");
  while (links.step()) r.links.emplace_back(links.column_int64(0), links.column_int64(1));
  auto categories = conn.prepare("SELECT id, name FROM categories;");
  while (categories.step()) r.category_names.emplace(categories.column_int64(0), categories.column_text(1));
  return r;
}

// The file of the database behind `db`; empty for one in memory, which only `db` can read.
std::string database_file(sqlite::Connection& db) {
  const char* name = sqlite3_db_filename(db.get(), "main");
  return name ? std::string(name) : std::string();
}

// The patterns are views of `read`'s key texts; its links are sorted in place.
MatcherParts build_matcher(KeywordsRead& read) {
  // Each keyword's links in their order: sorted by keyword id, stable, then met in step with the
  // keywords (also in id order). Links to a missing category are left out.
  auto& links = read.links;
  std::stable_sort(links.begin(), links.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  MatcherParts parts;
  std::vector<std::string_view> url, title, executable;
  parts.keyword_map.reserve(read.keywords.size());
  size_t l = 0;
  for (const auto& k : read.keywords) {
    while (l < links.size() && links[l].first < k.id) ++l;  // links of disabled keywords
    KeywordEntry entry;
    entry.id = k.id;
    entry.productivity = k.productivity;
    for (; l < links.size() && links[l].first == k.id; ++l) {
      auto it = read.category_names.find(links[l].second);
      if (it != read.category_names.end()) entry.categories.push_back(db_types::Category{it->first, it->second});
    }
    // An empty pattern would match between every two bytes and find no keyword of its own.
    std::string_view key = read.key(k);
    if (key.empty()) continue;
    if (k.in_url) url.push_back(key);
    if (k.in_title) title.push_back(key);
    if (k.in_executable) executable.push_back(key);
    // Of two keywords that differ only in letter case, the one read later owns the key.
    parts.keyword_map.insert_or_assign(std::string(key), std::move(entry));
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

MatcherParts load_matcher(sqlite::Connection& conn) {
  KeywordsRead read = read_keywords(conn, 0);
  return build_matcher(read);
}

void generate_matcher(AppState& state) {
  // Rebuilds run one at a time, so the one that read the database last is also swapped in last.
  std::lock_guard serial(state.matcher_rebuild);
  const size_t expected = state.keyword_map.read()->size();
  std::string file;
  KeywordsRead read;
  {
    auto db = state.db.lock();
    file = database_file(*db);
    if (file.empty()) read = read_keywords(*db, expected);
  }
  if (!file.empty()) {
    // A connection of the rebuild's own reads what was committed, in one read transaction, while
    // the shared connection stays free for the commands and the tracker.
    auto own = sqlite::Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    sqlite::Transaction snapshot(own);
    read = read_keywords(own, expected);
  }
  // Built aside with no lock held, so a failure leaves the previous matcher whole and neither the
  // commands nor the tracker wait for the automata.
  MatcherParts parts = build_matcher(read);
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
    state.matcher_generation.fetch_add(1);
  }
}

}  // namespace ostrel::matcher
