#pragma once
// The match rule and the matcher rebuild.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sqlite.hpp"
#include "matcher/automaton.hpp"
#include "matcher/keyword_map.hpp"

namespace ostrel {
struct AppState;
}  // namespace ostrel

namespace ostrel::matcher {

struct KeywordMatch {
  std::vector<int64_t> keyword_ids;   // at most one
  std::vector<int64_t> category_ids;  // that keyword's categories, in order
  std::optional<bool> is_productive;
};

// One text to search and the automaton to search it with; an absent text is skipped.
struct MatchInput {
  const std::optional<std::string>* text;
  const Automaton* automaton;
};

// The match rule over the inputs in order. The caller holds read locks on the automata and the map.
KeywordMatch match_keywords(std::span<const MatchInput> inputs, const KeywordMap& keyword_map);

// The same rule over texts that are views (absent: std::nullopt).
struct TextInput {
  std::optional<std::string_view> text;
  const Automaton* automaton;
};
KeywordMatch match_texts(std::span<const TextInput> inputs, const KeywordMap& keyword_map);

// Longest keyword text, in bytes, that the catalogue takes in: a keyword is a piece of a window
// title, URL or application name, and every pattern byte costs the automata a few tens of bytes
// of memory. Longer texts are refused by the editing commands and skipped by the catalogue sync.
constexpr size_t kMaxKeywordBytes = 256;

// The key text of a keyword: ASCII A-Z lowered, every other byte unchanged.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string ascii_lowercase(std::string_view text);

// The three automata and the map, as one rebuild makes them.
struct MatcherParts {
  Automaton url;
  Automaton title;
  Automaton executable_name;
  KeywordMap keyword_map;
};

// Reads the enabled keywords and their categories and builds the matcher from them, without
// touching AppState. Keywords with an empty text are left out. Throws sqlite::Error or the
// automaton's error.
MatcherParts load_matcher(sqlite::Connection& conn);

// Rebuilds the three automata and the keyword map of AppState from the database. The caller holds
// neither the database lock nor any matcher lock, and has committed what the rebuild should see.
// A database in a file is read through a connection of the rebuild's own, in one read transaction,
// so the shared connection's lock is held only to learn the file's name; one in memory is read
// under that lock. The automata are built with no lock held and swapped in whole. Throws
// (std::exception with the display text) on failure, leaving the previous matcher in place.
void generate_matcher(AppState& state);

}  // namespace ostrel::matcher
