#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher/automaton.hpp"

using namespace ostrel::matcher;

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool equal_at(std::string_view text, size_t pos, std::string_view p, bool ci) {
  if (pos + p.size() > text.size()) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    unsigned char a = text[pos + i], b = p[i];
    if (ci ? fold(a) != fold(b) : a != b) return false;
  }
  return true;
}

// The definition itself: the leftmost start with any match, the longest pattern there (the lowest
// index among equal ones), the next search from its end.
std::vector<Match> oracle(const std::vector<std::string>& patterns, std::string_view text, bool ci) {
  std::vector<Match> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    bool found = false;
    Match best;
    for (size_t start = pos; start <= text.size() && !found; ++start) {
      for (size_t i = 0; i < patterns.size(); ++i) {
        if (!equal_at(text, start, patterns[i], ci)) continue;
        if (!found || patterns[i].size() > best.end - best.start) best = Match{i, start, start + patterns[i].size()};
        found = true;
      }
    }
    if (!found) break;
    out.push_back(best);
    pos = best.end > best.start ? best.end : best.end + 1;
  }
  return out;
}

std::string show(const std::vector<Match>& ms) {
  std::string s;
  for (const auto& m : ms)
    s += "(" + std::to_string(m.pattern) + "," + std::to_string(m.start) + "," + std::to_string(m.end) + ")";
  return s;
}

}  // namespace

TEST(Automaton, LeftmostLongestTable) {
  struct Case {
    std::vector<std::string> patterns;
    std::string text;
    std::string expected;  // (pattern,start,end)...
  } cases[] = {
      {{}, "anything", ""},
      {{"abc"}, "", ""},
      // Leftmost wins over an earlier-ending match that starts later.
      {{"bc", "abcd"}, "abcd", "(1,0,4)"},
      {{"bc", "abcd"}, "abcx", "(0,1,3)"},
      // Longest at the same start; the next match starts after its end.
      {{"a", "ab", "abc"}, "abcabd", "(2,0,3)(1,3,5)"},
      {{"ab", "abcde", "cd"}, "abcdx", "(0,0,2)(2,2,4)"},
      {{"ab", "ba"}, "ababa", "(0,0,2)(0,2,4)"},
      {{"aa"}, "aaaaa", "(0,0,2)(0,2,4)"},
      // ASCII letters fold, other bytes compare exactly.
      {{"Slack"}, "sLaCk SLACK", "(0,0,5)(0,6,11)"},
      {{"caf\xc3\xa9"}, "CAF\xc3\xa9 caf\xc3\x89", "(0,0,5)"},
      {{"x-1"}, "X-1 x_1", "(0,0,3)"},
      // Duplicates report the first of them.
      {{"code", "Code", "CODE"}, "CoDe", "(0,0,4)"},
      // An empty pattern matches between bytes where nothing longer starts.
      {{"", "b"}, "ab", "(0,0,0)(1,1,2)(0,2,2)"},
      // Deep failure chains.
      {{"github.com", "hub", "git"}, "https://github.co/x", "(2,8,11)(1,11,14)"},
  };
  // Each case with full rows everywhere (the default for sets this small, searched by the loop
  // that needs no row test), with rows for the root and a first depth or so, and for the root
  // alone: the answers must not depend on which states have rows.
  const size_t dense_settings[] = {AutomatonOptions{}.dense_words, 60, 0};
  for (const auto& c : cases) {
    for (size_t dense_words : dense_settings) {
      auto a = Automaton::build(c.patterns, {MatchKind::LeftmostLongest, true, dense_words});
      EXPECT_EQ(show(a.find_all(c.text)), c.expected) << c.text << " dense " << dense_words;
    }
    EXPECT_EQ(show(oracle(c.patterns, c.text, true)), c.expected) << "oracle " << c.text;
  }
}

TEST(Automaton, CaseSensitiveOption) {
  auto a = Automaton::build({"Ab"}, {MatchKind::LeftmostLongest, false});
  EXPECT_EQ(show(a.find_all("ab AB Ab")), "(0,6,8)");
}

TEST(Automaton, DefaultMatchesNothing) {
  Automaton a;
  Match m;
  EXPECT_FALSE(a.next_match("abc", 0, m));
  EXPECT_EQ(a.pattern_count(), 0u);
}

TEST(Automaton, AgreesWithOracleOnRandomInput) {
  std::mt19937_64 rng(7);
  // Small alphabets make overlaps, shared prefixes and failure chains common.
  const std::string alphabets[] = {"ab", "abC", "aAbB.-", std::string("xyZ\xc3\xa9", 5)};
  for (int round = 0; round < 3000; ++round) {
    const std::string& alpha = alphabets[round % 4];
    auto ch = [&] { return alpha[rng() % alpha.size()]; };
    std::vector<std::string> patterns(1 + rng() % 8);
    for (auto& p : patterns) {
      size_t len = 1 + rng() % 5;
      for (size_t i = 0; i < len; ++i) p += ch();
    }
    if (round % 50 == 0) patterns.push_back("");
    std::string text;
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) text += ch();
    bool ci = round % 5 != 0;
    auto a = Automaton::build(patterns, {MatchKind::LeftmostLongest, ci});
    ASSERT_EQ(show(a.find_all(text)), show(oracle(patterns, text, ci)))
        << "round " << round << " text " << text << " patterns " << patterns.size();
  }
}

TEST(Automaton, NextMatchFromAnOffset) {
  auto a = Automaton::build({"note", "notes"});
  Match m;
  ASSERT_TRUE(a.next_match("notes notes", 1, m));
  EXPECT_EQ(m.start, 6u);
  EXPECT_EQ(m.end, 11u);
  EXPECT_FALSE(a.next_match("notes", 6, m));
}

namespace {

// Standard semantics by definition: the earliest end of any match, the longest pattern ending
// there (the lowest index among equal ones), the next search from its end.
std::vector<Match> standard_oracle(const std::vector<std::string>& patterns, std::string_view text, bool ci) {
  std::vector<Match> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    bool found = false;
    Match best;
    for (size_t end = pos; end <= text.size() && !found; ++end) {
      for (size_t i = 0; i < patterns.size(); ++i) {
        size_t len = patterns[i].size();
        if (len > end - pos || !equal_at(text, end - len, patterns[i], ci)) continue;
        if (!found || len > best.end - best.start) best = Match{i, end - len, end};
        found = true;
      }
    }
    if (!found) break;
    out.push_back(best);
    pos = best.end > best.start ? best.end : best.end + 1;
  }
  return out;
}

}  // namespace

// Large, deep pattern sets: long shared prefixes, wide fan-outs and failure chains that run
// through states far below the root, with texts made of pattern pieces so that matches, near
// misses and overlaps are frequent. Both match kinds, with and without case folding, and with
// more or fewer states given full rows of next states.
TEST(Automaton, AgreesWithOraclesOnLargePatternSets) {
  struct Shape {
    std::string alphabet;
    size_t max_patterns, max_length;
  } shapes[] = {
      {"ab", 40, 12},
      {"abc", 200, 9},
      {"aAbB.-", 60, 14},
      {"abcdefghijklmnopqrstuvwxyz0123456789. ", 300, 10},
      {std::string("xY\xc3\xa9", 4), 30, 16},
  };
  std::mt19937_64 rng(2024);
  for (const auto& shape : shapes) {
    auto ch = [&] { return shape.alphabet[rng() % shape.alphabet.size()]; };
    for (int round = 0; round < 30; ++round) {
      std::vector<std::string> patterns(1 + rng() % shape.max_patterns);
      for (size_t i = 0; i < patterns.size(); ++i) {
        std::string& p = patterns[i];
        // Half of the patterns grow out of a prefix of an earlier one.
        if (i > 0 && rng() % 2 == 0) {
          const std::string& base = patterns[rng() % i];
          p = base.substr(0, rng() % (base.size() + 1));
        }
        size_t len = 1 + rng() % shape.max_length;
        while (p.size() < len) p += ch();
      }
      std::string text;
      while (text.size() < 160) {
        if (rng() % 3 == 0) {
          text += ch();
        } else {
          const std::string& p = patterns[rng() % patterns.size()];
          text += p.substr(rng() % (p.size() + 1) / 2);
        }
      }
      const bool ci = round % 3 != 0;
      const std::string expected_standard = show(standard_oracle(patterns, text, ci));
      const std::string expected_longest = show(oracle(patterns, text, ci));
      // Full rows for the root only, for the first depths, and throughout.
      for (size_t dense_words : {size_t(0), size_t(600), size_t(1) << 24}) {
        auto standard = Automaton::build(patterns, {MatchKind::Standard, ci, dense_words});
        auto longest = Automaton::build(patterns, {MatchKind::LeftmostLongest, ci, dense_words});
        ASSERT_EQ(show(standard.find_all(text)), expected_standard)
            << shape.alphabet << " round " << round << " dense " << dense_words;
        ASSERT_EQ(show(longest.find_all(text)), expected_longest)
            << shape.alphabet << " round " << round << " dense " << dense_words;
      }
    }
  }
}
