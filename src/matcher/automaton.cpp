// Aho–Corasick automaton compiled to a dense DFA over byte classes.
//
// Bytes that occur in no pattern share one class; with ASCII case folding an upper-case letter
// takes the class of its lower-case form. Every state has one row of next states, one entry per
// class, and ids are premultiplied by the row length, so one step is a table load. States are
// numbered so that every state with a match in its output comes after all states without one, and
// the hot loop needs a single compare per byte to notice a match.
//
// Leftmost-longest search. A state stands for the longest suffix of the text read so far that is
// a prefix of some pattern, so the earliest start that can still grow into a match is the current
// position minus the state's depth. The search runs the DFA until it first lands on a match state,
// takes that state's longest output as the best match, and keeps going only while some candidate
// could still start at or before the best match's start: a later output replaces the best when it
// starts no later (earlier start, or the same start and so longer). Once the earliest live start
// lies beyond the best start nothing can beat it, and it is reported.
#include "matcher/automaton.hpp"

#include <array>
#include <deque>
#include <limits>
#include <stdexcept>

namespace ostrel::matcher {

namespace {
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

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
  uint32_t stride = 1;
  uint32_t match_threshold = 0;  // premultiplied id of the first match state
  std::array<uint8_t, 256> classes{};
  std::vector<uint32_t> table{0};  // premultiplied next-state ids, root at 0
  std::vector<StateInfo> info{StateInfo{}};

  bool search(std::string_view text, size_t from, Match& out) const;
};

Automaton::Automaton() : impl_(std::make_unique<Impl>()) {}
Automaton::~Automaton() = default;
Automaton::Automaton(Automaton&&) noexcept = default;
Automaton& Automaton::operator=(Automaton&&) noexcept = default;

Automaton Automaton::build(const std::vector<std::string>& patterns, AutomatonOptions options) {
  Automaton a;
  Impl& m = *a.impl_;
  m.options = options;
  m.pattern_count = patterns.size();
  const bool ci = options.ascii_case_insensitive;

  // Byte classes: 0 for bytes in no pattern, then one per distinct (folded) pattern byte.
  std::array<bool, 256> used{};
  for (const auto& p : patterns)
    for (unsigned char c : p) used[fold(c, ci)] = true;
  uint32_t classes = 1;
  for (int b = 0; b < 256; ++b)
    if (used[b]) m.classes[b] = static_cast<uint8_t>(classes++);
  // 256 distinct bytes plus the spare class would not fit in a byte; class 0 is then never used
  // by a pattern byte, and any byte left over maps to it harmlessly.
  if (classes > 256) {
    for (int b = 0; b < 256; ++b) m.classes[b] = static_cast<uint8_t>(m.classes[b] - 1);
    classes = 256;
  }
  if (ci)
    for (int b = 'A'; b <= 'Z'; ++b) m.classes[b] = m.classes[b + 32];
  const uint32_t stride = classes;

  // Trie over the folded patterns, rows indexed by state (not yet premultiplied).
  // At most one state per pattern byte; reserving that much address space up front (untouched
  // pages cost nothing) saves the copies of a growing table.
  size_t max_states = 1;
  for (const auto& p : patterns) max_states += p.size();
  std::vector<uint32_t> trie;
  trie.reserve(max_states * stride);
  trie.assign(stride, kNone);
  std::vector<StateInfo> info(1);
  info.reserve(max_states);
  for (size_t i = 0; i < patterns.size(); ++i) {
    uint32_t s = 0;
    for (unsigned char c : patterns[i]) {
      uint32_t& next = trie[size_t(s) * stride + m.classes[c]];
      if (next == kNone) {
        if (info.size() >= kNone / stride) throw std::length_error("automaton: too many states");
        next = static_cast<uint32_t>(info.size());
        info.push_back(StateInfo{info[s].depth + 1, -1, 0});
        trie.resize(info.size() * stride, kNone);
      }
      s = trie[size_t(s) * stride + m.classes[c]];
    }
    if (info[s].match_len < 0)
      info[s] = StateInfo{info[s].depth, static_cast<int32_t>(info[s].depth), static_cast<uint32_t>(i)};
  }

  // Breadth-first: failure links, inherited outputs, and the missing transitions filled from the
  // failure state's row (already complete, since it is shallower).
  const size_t n = info.size();
  std::vector<uint32_t> fail(n, 0);
  std::deque<uint32_t> queue;
  for (uint32_t c = 0; c < stride; ++c) {
    uint32_t& next = trie[c];
    if (next == kNone) next = 0;
    else queue.push_back(next);
  }
  while (!queue.empty()) {
    uint32_t u = queue.front();
    queue.pop_front();
    if (info[u].match_len < 0 && info[fail[u]].match_len >= 0) {
      info[u].match_len = info[fail[u]].match_len;
      info[u].pattern = info[fail[u]].pattern;
    }
    for (uint32_t c = 0; c < stride; ++c) {
      uint32_t& next = trie[size_t(u) * stride + c];
      uint32_t via_fail = trie[size_t(fail[u]) * stride + c];
      if (next == kNone) {
        next = via_fail;
      } else {
        fail[next] = via_fail;
        queue.push_back(next);
      }
    }
  }

  // Renumber: root first, then the other states without output, then those with output. With an
  // empty pattern every state inherits it, so all are match states and the order stays as built.
  std::vector<uint32_t> order;
  order.reserve(n);
  if (info[0].match_len >= 0) {
    for (uint32_t s = 0; s < n; ++s) order.push_back(s);
  } else {
    order.push_back(0);
    for (uint32_t s = 1; s < n; ++s)
      if (info[s].match_len < 0) order.push_back(s);
    for (uint32_t s = 1; s < n; ++s)
      if (info[s].match_len >= 0) order.push_back(s);
  }
  std::vector<uint32_t> new_id(n);
  for (uint32_t i = 0; i < n; ++i) new_id[order[i]] = i;
  size_t plain = 0;
  while (plain < n && info[order[plain]].match_len < 0) ++plain;

  m.stride = stride;
  m.match_threshold = static_cast<uint32_t>(plain * stride);
  // Filled row by row in the new order: every entry is written once, none is cleared first.
  m.table.clear();
  m.table.reserve(n * stride);
  m.info.resize(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t s = order[i];
    m.info[i] = info[s];
    for (uint32_t c = 0; c < stride; ++c) m.table.push_back(new_id[trie[size_t(s) * stride + c]] * stride);
  }
  m.root_matches = info[0].match_len >= 0;
  m.can_match = plain < n;
  return a;
}

size_t Automaton::pattern_count() const { return impl_ ? impl_->pattern_count : 0; }
size_t Automaton::state_count() const { return impl_ ? impl_->info.size() : 0; }
size_t Automaton::memory_bytes() const {
  return impl_ ? impl_->table.size() * sizeof(uint32_t) + impl_->info.size() * sizeof(StateInfo) : 0;
}

bool Automaton::Impl::search(std::string_view text, size_t from, Match& out) const {
  if (!can_match || from > text.size()) return false;
  const uint32_t* t = table.data();
  const uint8_t* cls = classes.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t pos = from;
  uint32_t s = 0;
  if (!root_matches) {
    for (;;) {
      if (pos == n) return false;
      s = t[s + cls[p[pos++]]];
      if (s >= match_threshold) break;
    }
  }
  const StateInfo* st = &info[s / stride];
  size_t best_start = pos - static_cast<size_t>(st->match_len), best_end = pos;
  uint32_t best_pattern = st->pattern;
  if (options.match_kind == MatchKind::LeftmostLongest) {
    while (pos < n) {
      s = t[s + cls[p[pos++]]];
      st = &info[s / stride];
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
