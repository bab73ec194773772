// Placeholder search until the fast automaton lands: a straightforward scan with the same results.
#include "matcher/automaton.hpp"

#include <algorithm>
#include <cctype>

namespace ostrel::matcher {

struct Automaton::Impl {
  std::vector<std::string> patterns;
  AutomatonOptions options;
};

Automaton::Automaton() : impl_(std::make_unique<Impl>()) {}
Automaton::~Automaton() = default;
Automaton::Automaton(Automaton&&) noexcept = default;
Automaton& Automaton::operator=(Automaton&&) noexcept = default;

Automaton Automaton::build(const std::vector<std::string>& patterns, AutomatonOptions options) {
  Automaton a;
  a.impl_->patterns = patterns;
  a.impl_->options = options;
  return a;
}

size_t Automaton::pattern_count() const { return impl_ ? impl_->patterns.size() : 0; }

static bool eq_at(std::string_view text, size_t pos, const std::string& p, bool ci) {
  if (pos + p.size() > text.size()) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    unsigned char a = text[pos + i], b = p[i];
    if (ci) {
      a = std::tolower(a);
      b = std::tolower(b);
    }
    if (a != b) return false;
  }
  return true;
}

bool Automaton::next_match(std::string_view text, size_t from, Match& out) const {
  if (!impl_ || impl_->patterns.empty()) return false;
  bool ci = impl_->options.ascii_case_insensitive;
  for (size_t pos = from; pos <= text.size(); ++pos) {
    bool found = false;
    for (size_t i = 0; i < impl_->patterns.size(); ++i) {
      const auto& p = impl_->patterns[i];
      if (p.empty()) continue;
      if (eq_at(text, pos, p, ci) && (!found || p.size() > out.end - out.start)) {
        out = Match{i, pos, pos + p.size()};
        found = true;
      }
    }
    if (found) return true;
  }
  return false;
}

std::vector<Match> Automaton::find_all(std::string_view text) const {
  std::vector<Match> r;
  for_each_match(text, [&](const Match& m) { r.push_back(m); });
  return r;
}

}  // namespace ostrel::matcher
