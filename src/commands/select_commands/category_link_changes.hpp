#pragma once
// Which spans may have been linked to a category, or unlinked from it, by what one connection
// wrote since a point in time: from the connection's record of the values in the rows it changes
// (the links between keywords and spans, and the keywords of each category), the span ids that any
// changed link of the category's keywords names, and all spans of a keyword that joined or left
// the category. Each of them is then asked whether a keyword of the category links it now.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/sqlite.hpp"

namespace ostrel::commands::select_commands {

// The spans a change of the links touched, each with whether the category links it now.
struct TouchedSpans {
  std::vector<int64_t> linked;    // linked now, descending
  std::vector<int64_t> unlinked;  // linked by no keyword of the category now, descending
  std::vector<int64_t> keywords;  // the category's keyword ids now, ascending
};

class CategoryLinkChanges {
 public:
  // Follows the connection's changes from now on.
  static CategoryLinkChanges start(sqlite::Connection& db);

  // The spans touched since the start or the last call that answered, for the category whose
  // keywords were `keywords` (ascending) then. Nothing when the record cannot tell (its older rows
  // were dropped, a value was not an integer) or when so many spans were touched that reading the
  // category's links afresh costs less.
  std::optional<TouchedSpans> since(sqlite::Connection& db, int64_t category_id, std::span<const int64_t> keywords);

 private:
  const sqlite::ChangedRows* links_ = nullptr;        // keyword_id, trigger_id
  const sqlite::ChangedRows* memberships_ = nullptr;  // category_id, keyword_id
  uint64_t links_seen_ = 0, links_irregular_ = 0;
  uint64_t memberships_seen_ = 0, memberships_irregular_ = 0;
};

// The category's keyword ids, ascending.
std::vector<int64_t> category_keyword_ids(sqlite::Connection& db, const std::optional<int64_t>& category_id);

}  // namespace ostrel::commands::select_commands
