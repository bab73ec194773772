// Aho–Corasick automaton over byte classes, stored compactly: full rows of next states for the
// shallow states, the trie's own edges and failure links for the deeper ones.
//
// Bytes that occur in no pattern share one class; with ASCII case folding an upper-case letter
// takes the class of its lower-case form. The trie is built breadth-first from the patterns sorted
// by their class strings, so states are numbered by depth and the children of one state have
// consecutive ids: a state keeps only the id of its first child, and each state the class of the
// edge that leads into it. The shallowest states, depth by depth as far as the options give room
// (a search spends most of its steps there), also have a full row, one next state per class with
// the failure transitions resolved.
// From a deeper state a byte without an edge follows the failure links until a state has that
// edge or a full row; every failure link leads to a shallower state, so a search stays linear.
//
// The search steps on words rather than state ids. The word of a state with a row is the offset
// of that row in the table, so a step is one load at the word plus the byte's class, with no
// multiplication. Rows of states without a match come first, then those of match states, then
// the words of states without a row (a base plus the state's id): a single compare per byte tells
// the hot loop that it has met a match or must leave the table. Each row ends with its state's
// id, for the rarer steps that need the depth or the output.
// The hot loop walks a second copy of the table in which every word is turned into the address of
// its row: a step is then a single load, at the address plus the class, with no addition in the
// chain of dependent loads that bounds a search. Everything else reads the compact words.
//
// Leftmost-longest search. A state stands for the longest suffix of the text read so far that is
// a prefix of some pattern, so the earliest start that can still grow into a match is the current
// position minus the state's depth. The search runs the automaton until it first lands on a match
// state, takes that state's longest output as the best match, and keeps going only while some
// candidate could still start at or before the best match's start: a later output replaces the
// best when it starts no later (earlier start, or the same start and so longer). Once the earliest
// live start lies beyond the best start nothing can beat it, and it is reported.
#include "matcher/automaton.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ostrel::matcher {

namespace {
constexpr uint32_t kMaxStates = 0x7fff'ffffu;

struct StateInfo {
  uint32_t depth = 0;
  int32_t match_len = -1;  // length of the longest pattern ending in this state, -1 for none
  uint32_t pattern = 0;    // lowest index among the patterns of that length
};

unsigned char fold(unsigned char c, bool ci) {
  return ci && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}
}  // namespace

struct Automaton::Impl {
  AutomatonOptions options;
  size_t pattern_count = 0;
  bool can_match = false;
  bool root_matches = false;  // an empty pattern is present
  uint32_t classes = 1;       // byte classes in use
  uint32_t row = 2;           // words in a full row: one next-state word per class, then the state id
  uint32_t dense_count = 1;   // states 0 .. dense_count-1 have full rows
  uint32_t start = 0;         // the root's word
  uint32_t match_base = 0;    // words from here on: a match state with a row, or a state without one
  uint32_t sparse_base = 2;   // words from here on: sparse_base + the id of a state without a row
  std::array<uint8_t, 256> class_of{};
  std::vector<uint32_t> table{0, 0};        // full rows of next-state words
  std::vector<uintptr_t> addresses{0, 0};   // the table with each word as the address of its row
  std::vector<uint32_t> row_word{0};        // the word of each state with a row
  std::vector<uint32_t> first_child{1, 1};  // per state, and one past the last state
  std::vector<uint32_t> fail{0};            // failure link per state
  std::vector<uint8_t> in_class{0};         // class of the edge into each state
  std::vector<StateInfo> info{StateInfo{}};

  uint32_t word_of(uint32_t s) const { return s < dense_count ? row_word[s] : sparse_base + s; }
  uint32_t state_of(uint32_t w) const { return w < sparse_base ? table[w + classes] : w - sparse_base; }

  // The next word from state s, which has no row, on class c: its own edge, else the failure
  // links down to a state with that edge or a row. The children of a state without a row have
  // none either: rows are given to whole depths.
  uint32_t step_without_row(uint32_t s, uint8_t c) const {
    do {
      for (uint32_t v = first_child[s], end = first_child[s + 1]; v < end; ++v)
        if (in_class[v] == c) return sparse_base + v;
      s = fail[s];
    } while (s >= dense_count);
    return table[row_word[s] + c];
  }
  uint32_t step(uint32_t w, uint8_t c) const {
    return w < sparse_base ? table[w + c] : step_without_row(w - sparse_base, c);
  }

  bool search(std::string_view text, size_t from, Match& out) const;
};

Automaton::Automaton() : impl_(std::make_unique<Impl>()) {}
Automaton::~Automaton() = default;
Automaton::Automaton(Automaton&&) noexcept = default;
Automaton& Automaton::operator=(Automaton&&) noexcept = default;

Automaton Automaton::build(const std::vector<std::string>& patterns, AutomatonOptions options) {
  std::vector<std::string_view> views(patterns.begin(), patterns.end());
  return build(views, options);
}

Automaton Automaton::build(std::span<const std::string_view> patterns, AutomatonOptions options) {
  Automaton a;
  Impl& m = *a.impl_;
  m.options = options;
  m.pattern_count = patterns.size();
  const bool ci = options.ascii_case_insensitive;

  // Byte classes: 0 for bytes in no pattern, then one per distinct (folded) pattern byte, in byte
  // order, so that class strings sort as the folded patterns do.
  std::array<bool, 256> used{};
  for (const auto& p : patterns)
    for (unsigned char c : p) used[fold(c, ci)] = true;
  uint32_t classes = 1;
  for (int b = 0; b < 256; ++b)
    if (used[b]) m.class_of[b] = static_cast<uint8_t>(classes++);
  // 256 distinct bytes plus the spare class would not fit in a byte; class 0 is then never used
  // by a pattern byte, and any byte left over maps to it harmlessly.
  if (classes > 256) {
    for (int b = 0; b < 256; ++b) m.class_of[b] = static_cast<uint8_t>(m.class_of[b] - 1);
    classes = 256;
  }
  if (ci)
    for (int b = 'A'; b <= 'Z'; ++b) m.class_of[b] = m.class_of[b + 32];
  m.classes = classes;

  // The patterns as class strings in one buffer, sorted; equal ones by index, so the first of
  // them leads. Then laid out again in sorted order, so the trie is built in one sweep over it.
  size_t total = 0;
  for (const auto& p : patterns) total += p.size();
  if (total >= kMaxStates || patterns.size() >= kMaxStates) throw std::length_error("automaton: too many states");
  std::vector<uint32_t> start(patterns.size() + 1, 0);
  std::string text;
  text.reserve(total);
  for (size_t i = 0; i < patterns.size(); ++i) {
    for (unsigned char c : patterns[i]) text.push_back(static_cast<char>(m.class_of[c]));
    start[i + 1] = static_cast<uint32_t>(text.size());
  }
  std::vector<std::pair<std::string_view, uint32_t>> keyed(patterns.size());
  for (uint32_t i = 0; i < keyed.size(); ++i)
    keyed[i] = {std::string_view(text).substr(start[i], start[i + 1] - start[i]), i};
  std::sort(keyed.begin(), keyed.end());
  // Each pattern adds one state per byte past the prefix it shares with the one before it.
  std::string sorted;
  sorted.reserve(total);
  std::vector<uint32_t> sorted_start(patterns.size() + 1, 0);
  std::vector<uint32_t> order(patterns.size());  // pattern index by sorted position
  size_t n = 1;
  std::string_view previous;
  for (size_t j = 0; j < keyed.size(); ++j) {
    const auto [k, index] = keyed[j];
    order[j] = index;
    size_t shared = 0;
    while (shared < k.size() && shared < previous.size() && k[shared] == previous[shared]) ++shared;
    n += k.size() - shared;
    previous = k;
    sorted += k;
    sorted_start[j + 1] = static_cast<uint32_t>(sorted.size());
  }
  keyed = {};
  text = {};
  start = {};
  auto length = [&](uint32_t j) { return sorted_start[j + 1] - sorted_start[j]; };
  auto class_at = [&](uint32_t j, uint32_t depth) { return sorted[sorted_start[j] + depth]; };

  // Breadth-first trie: a state at depth d owns the run of sorted patterns that share its first
  // d classes; the pattern that ends there comes first in the run, and the rest split into one
  // child per class at position d. The runs of one depth are kept while the next is made.
  struct Run {
    uint32_t lo, hi;
  };
  std::vector<Run> level{{0, static_cast<uint32_t>(order.size())}}, next_level;
  uint32_t level_begin = 0;
  std::vector<StateInfo>& info = m.info;
  std::vector<uint32_t>& first_child = m.first_child;
  std::vector<uint8_t>& in_class = m.in_class;
  info.reserve(n);
  in_class.reserve(n);
  first_child.clear();
  first_child.reserve(n + 1);
  for (uint32_t s = 0; s < info.size(); ++s) {
    if (s - level_begin == level.size()) {
      level.swap(next_level);
      next_level.clear();
      level_begin = s;
    }
    const uint32_t depth = info[s].depth;
    uint32_t i = level[s - level_begin].lo;
    const uint32_t hi = level[s - level_begin].hi;
    if (i < hi && length(i) == depth) {
      info[s].match_len = static_cast<int32_t>(depth);
      info[s].pattern = order[i];
      while (i < hi && length(i) == depth) ++i;
    }
    first_child.push_back(static_cast<uint32_t>(info.size()));
    while (i < hi) {
      const char c = class_at(i, depth);
      uint32_t j = i + 1;
      while (j < hi && class_at(j, depth) == c) ++j;
      next_level.push_back({i, j});
      info.push_back(StateInfo{depth + 1, -1, 0});
      in_class.push_back(static_cast<uint8_t>(c));
      i = j;
    }
  }
  first_child.push_back(static_cast<uint32_t>(n));
  level = {};
  next_level = {};
  sorted = {};
  sorted_start = {};
  order = {};

  // Full rows for the first depths, within the room the options give; states are numbered by
  // depth, so those are the first dense_count states.
  const uint32_t row = classes + 1;
  uint32_t dense_count = 1;
  for (uint32_t s = 1, depth = 1; s < n; ++depth) {
    while (s < n && info[s].depth == depth) ++s;
    if (size_t(s) * row > options.dense_words) break;
    dense_count = s;
  }
  if (size_t(dense_count) * row + n > std::numeric_limits<uint32_t>::max())
    throw std::length_error("automaton: too many states");

  // In id order (so by depth): each state's children get their failure links and inherit the
  // output of the failure state, which is no deeper than their parent and so complete; then the
  // state's full row of next states, if it has one, from its failure state's row (shallower,
  // already filled).
  std::vector<uint32_t> rows(size_t(dense_count) * classes);
  auto next_state = [&](uint32_t s, uint8_t c) {
    while (s >= dense_count) {
      for (uint32_t v = first_child[s]; v < first_child[s + 1]; ++v)
        if (in_class[v] == c) return v;
      s = m.fail[s];
    }
    return rows[size_t(s) * classes + c];
  };
  m.fail.assign(n, 0);
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t v = first_child[s]; v < first_child[s + 1]; ++v) {
      const uint32_t f = s == 0 ? 0 : next_state(m.fail[s], in_class[v]);
      m.fail[v] = f;
      if (info[v].match_len < 0 && info[f].match_len >= 0) {
        info[v].match_len = info[f].match_len;
        info[v].pattern = info[f].pattern;
      }
    }
    if (s >= dense_count) continue;
    uint32_t* r = &rows[size_t(s) * classes];
    if (s != 0) std::copy_n(&rows[size_t(m.fail[s]) * classes], classes, r);
    else std::fill_n(r, classes, 0u);
    for (uint32_t v = first_child[s]; v < first_child[s + 1]; ++v) r[in_class[v]] = v;
  }

  // The search form: rows of states without a match first, then those of match states, each
  // entry the word of its next state.
  m.row = row;
  m.dense_count = dense_count;
  m.row_word.resize(dense_count);
  uint32_t next_row = 0;
  for (int matching = 0; matching < 2; ++matching) {
    if (matching) m.match_base = next_row * row;
    for (uint32_t s = 0; s < dense_count; ++s)
      if ((info[s].match_len >= 0) == (matching == 1)) m.row_word[s] = row * next_row++;
  }
  m.sparse_base = dense_count * row;
  m.table.assign(size_t(dense_count) * row, 0);
  for (uint32_t s = 0; s < dense_count; ++s) {
    uint32_t* r = &m.table[m.row_word[s]];
    for (uint32_t c = 0; c < classes; ++c) r[c] = m.word_of(rows[size_t(s) * classes + c]);
    r[classes] = s;
  }
  m.start = m.row_word[0];
  // Filled in place: the vector is never resized or moved after this, so its addresses hold for
  // the automaton's life (an automaton moves by its pointer to Impl).
  m.addresses.assign(m.table.size(), 0);
  const uintptr_t base = reinterpret_cast<uintptr_t>(m.addresses.data());
  for (size_t i = 0; i < m.table.size(); ++i) m.addresses[i] = base + m.table[i] * sizeof(uintptr_t);

  m.root_matches = info[0].match_len >= 0;
  m.can_match = std::any_of(info.begin(), info.end(), [](const StateInfo& i) { return i.match_len >= 0; });
  return a;
}

size_t Automaton::pattern_count() const { return impl_ ? impl_->pattern_count : 0; }
size_t Automaton::state_count() const { return impl_ ? impl_->info.size() : 0; }
size_t Automaton::memory_bytes() const {
  if (!impl_) return 0;
  const Impl& m = *impl_;
  return (m.table.size() + m.row_word.size() + m.first_child.size() + m.fail.size()) * sizeof(uint32_t) +
         m.addresses.size() * sizeof(uintptr_t) + m.info.size() * sizeof(StateInfo) + m.in_class.size();
}

bool Automaton::Impl::search(std::string_view text, size_t from, Match& out) const {
  if (!can_match || from > text.size()) return false;
  const uint8_t* cls = class_of.data();
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  const auto* at = begin + from;
  uint32_t w = start;
  if (!root_matches) {
    for (;;) {
      // Among states with a row and no match: one load and one compare per byte.
      if (w < match_base) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(addresses.data());
        const uintptr_t limit = base + match_base * sizeof(uintptr_t);
        uintptr_t row = base + w * sizeof(uintptr_t);
        do {
          if (at == end) return false;
          // The word is the address of the next row, made when the table was built: cast back to
          // read that row (measured the fastest form of this loop).
          row = reinterpret_cast<const uintptr_t*>(row)[cls[*at++]];  // NOLINT(performance-no-int-to-ptr)
        } while (row < limit);
        w = static_cast<uint32_t>((row - base) / sizeof(uintptr_t));
      }
      if (w < sparse_base) break;  // a match state with a row
      const uint32_t s = w - sparse_base;
      if (info[s].match_len >= 0) break;
      if (at == end) return false;
      w = step_without_row(s, cls[*at++]);
    }
  }
  const StateInfo* st = &info[state_of(w)];
  size_t pos = static_cast<size_t>(at - begin);
  size_t best_start = pos - static_cast<size_t>(st->match_len), best_end = pos;
  uint32_t best_pattern = st->pattern;
  if (options.match_kind == MatchKind::LeftmostLongest) {
    while (at != end) {
      w = step(w, cls[*at++]);
      st = &info[state_of(w)];
      pos = static_cast<size_t>(at - begin);
      if (pos - st->depth > best_start) break;
      if (st->match_len >= 0 && pos - static_cast<size_t>(st->match_len) <= best_start) {
        best_start = pos - static_cast<size_t>(st->match_len);
        best_end = pos;
        best_pattern = st->pattern;
      }
    }
  }
  out = Match{best_pattern, best_start, best_end};
  return true;
}

bool Automaton::next_match(std::string_view text, size_t from, Match& out) const {
  return impl_ && impl_->search(text, from, out);
}

std::vector<Match> Automaton::find_all(std::string_view text) const {
  std::vector<Match> r;
  for_each_match(text, [&](const Match& m) { r.push_back(m); });
  return r;
}

}  // namespace ostrel::matcher
