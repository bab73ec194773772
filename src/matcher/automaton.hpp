#pragma once
// Multi-pattern automaton over bytes. Built once, immutable afterwards, searched by many readers.
// A default-constructed automaton has no patterns and matches nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::matcher {

enum class MatchKind { Standard, LeftmostLongest };

struct AutomatonOptions {
  MatchKind match_kind = MatchKind::LeftmostLongest;
  bool ascii_case_insensitive = true;
  // Room for full rows of next states (one word per byte class), given to the shallowest states
  // depth by depth; the deeper ones keep only their own edges and failure links. The default,
  // 512 KiB, gives a small catalogue full rows throughout and a large one for its first two or
  // three depths, where a search spends most of its steps. Searches give the same answers at any
  // setting; the root always has a full row.
  size_t dense_words = size_t(1) << 17;
};

struct Match {
  size_t pattern = 0;  // index into the pattern list given to build()
  size_t start = 0;
  size_t end = 0;  // one past the last byte
};

class Automaton {
 public:
  Automaton();
  ~Automaton();
  Automaton(Automaton&&) noexcept;
  Automaton& operator=(Automaton&&) noexcept;
  Automaton(const Automaton&) = delete;
  Automaton& operator=(const Automaton&) = delete;

  static Automaton build(std::span<const std::string_view> patterns, AutomatonOptions options = {});
  static Automaton build(const std::vector<std::string>& patterns, AutomatonOptions options = {});

  size_t pattern_count() const;
  // Size of the compiled form: automaton states and the bytes of its tables.
  size_t state_count() const;
  size_t memory_bytes() const;
  // Non-overlapping matches, left to right, under the automaton's match kind.
  std::vector<Match> find_all(std::string_view text) const;
  // Calls on_match(const Match&) for each match as find_all would report it; no allocation.
  template <class F>
  void for_each_match(std::string_view text, F&& on_match) const {
    size_t pos = 0;
    Match m;
    while (next_match(text, pos, m)) {
      on_match(m);
      pos = m.end > m.start ? m.end : m.end + 1;
    }
  }

  // Finds the first match starting at or after `from`; false when there is none.
  bool next_match(std::string_view text, size_t from, Match& out) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::matcher
