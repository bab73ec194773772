#include "shell/acl.hpp"

#include <algorithm>

namespace ostrel::shell {
namespace {

bool fits(const PermissionRecord& r, const Caller& caller) {
  // Remote pages are never granted: a record for them would need a URL pattern, and we keep none.
  if (!r.local || !caller.local_page) return false;
  return std::any_of(r.windows.begin(), r.windows.end(),
                     [&](const std::string& p) { return glob_match(p, caller.window_label); });
}

bool any_fits(const PermissionTable::Map& map, std::string_view command, const Caller& caller) {
  auto it = map.find(command);
  if (it == map.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const auto& r) { return fits(r, caller); });
}

}  // namespace

bool glob_match(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && p[pi] == t[ti]))) {
      ++pi, ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool PermissionTable::allows(std::string_view command, const Caller& caller) const {
  if (any_fits(denied_, command, caller)) return false;
  return any_fits(allowed_, command, caller);
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace ostrel::shell
