#include "matcher/matcher.hpp"

#include <utility>

#include "main/app_state.hpp"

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

MatcherParts load_matcher(sqlite::Connection& conn) {
  MatcherParts parts;
  auto keywords = conn.prepare(
      "SELECT id, keyword, is_productive, check_in_url, check_in_title, check_in_executable_name FROM keywords "
      "WHERE is_disabled = 0;");
  auto categories = conn.prepare(
      "SELECT category_id, categories.name FROM category_keywords INNER JOIN categories ON categories.id = "
      "category_keywords.category_id WHERE keyword_id = ?;");
  std::vector<std::string> url, title, executable;
  while (keywords.step()) {
    KeywordEntry entry;
    entry.id = keywords.column_int64(0);
    std::string key = ascii_lowercase(keywords.column_text(1));
    entry.productivity = keywords.column_optional_bool(2);
    bool in_url = keywords.column_bool(3), in_title = keywords.column_bool(4), in_exe = keywords.column_bool(5);
    categories.reset();
    categories.bind(1, entry.id);
    while (categories.step()) entry.categories.push_back(db_types::Category{categories.column_int64(0), categories.column_text(1)});
    // An empty pattern would match between every two bytes and find no keyword of its own.
    if (key.empty()) continue;
    if (in_url) url.push_back(key);
    if (in_title) title.push_back(key);
    if (in_exe) executable.push_back(key);
    // Of two keywords that differ only in letter case, the one read later owns the key.
    parts.keyword_map.insert_or_assign(std::move(key), std::move(entry));
  }
  parts.url = Automaton::build(url);
  parts.title = Automaton::build(title);
  parts.executable_name = Automaton::build(executable);
  return parts;
}

void generate_matcher(const shell::AppHandle& app) {
  auto& state = app.state<AppState>();
  auto db = state.db.lock();
  // Everything is built aside first, so a failure leaves the previous matcher whole.
  MatcherParts parts = load_matcher(*db);
  // Lock order: db, url, title, executable name, map; released in reverse.
  auto url = state.url_matcher.write();
  auto title = state.title_matcher.write();
  auto executable = state.executable_name_matcher.write();
  auto map = state.keyword_map.write();
  std::swap(*url, parts.url);
  std::swap(*title, parts.title);
  std::swap(*executable, parts.executable_name);
  std::swap(*map, parts.keyword_map);
}

}  // namespace ostrel::matcher
