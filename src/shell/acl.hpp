#pragma once
// The permission table of the shell's own module and plugin commands ("plugin:NAME|command").
// A call runs only when the table grants its full name to the calling window from the kind of
// page it came from; everything else under the prefix is refused.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::shell {

// Where a call comes from: the label of its window, and whether the page is one of the
// application's own (served by the shell from the embedded assets) or a remote address.
struct Caller {
  std::string window_label;
  bool local_page = false;
};

struct PermissionRecord {
  bool local = true;                  // local pages only (the only context we grant)
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels
};

class PermissionTable {
 public:
  using Map = std::map<std::string, std::vector<PermissionRecord>, std::less<>>;
  PermissionTable() = default;
  PermissionTable(Map allowed, Map denied) : allowed_(std::move(allowed)), denied_(std::move(denied)) {}

  // A denial that fits overrides every grant.
  bool allows(std::string_view command, const Caller& caller) const;
  const Map& allowed() const { return allowed_; }
  const Map& denied() const { return denied_; }

 private:
  Map allowed_;
  Map denied_;
};

// Glob over labels: '*' any run of characters, '?' one character, all else literal and
// case-sensitive; the whole label must match.
bool glob_match(std::string_view pattern, std::string_view text);

// "Command NAME not allowed by ACL"
std::string not_allowed_text(std::string_view command);

}  // namespace ostrel::shell
