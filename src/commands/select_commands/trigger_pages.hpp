#pragma once
// Recorded spans, one page at a time, each with the keywords it is linked to.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/local_time.hpp"
#include "commands/rows.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::select_commands {

// A window of instants as stored-instant texts; a span belongs to it when it starts at or after
// `from` and ends at or before `to`.
struct InstantWindow {
  std::string from;
  std::string to;
};

struct Trigger {
  int64_t id = 0;
  std::optional<std::string> title;
  std::optional<std::string> url;
  std::optional<std::string> bundle_identifier;
  std::optional<std::string> executable_name;
  std::vector<KeywordRow> keywords;
  local_time::Instant date_from{};
  local_time::Instant date_to{};
  bool operator==(const Trigger&) const = default;
};

// [count, triggers]: the count is the page count, or the row count where a command says so.
struct TriggerPage {
  int64_t count = 0;
  std::vector<Trigger> triggers;
};

void to_json(nlohmann::ordered_json& j, const Trigger& trigger);
void to_json(nlohmann::ordered_json& j, const TriggerPage& page);

// Spans inside the window, newest id first; [page count, page].
TriggerPage select_triggers_with_pagination(const shell::AppHandle& app, const InstantWindow& window,
                                            int64_t current_page, int64_t limit);
// Spans without keywords inside the window; [page count, page], keywords always empty.
TriggerPage select_uncategorized_triggers_with_pagination(const shell::AppHandle& app, const InstantWindow& window,
                                                          int64_t current_page, int64_t limit);
// All spans without keywords; [row count, page].
TriggerPage select_all_uncategorized_triggers_with_pagination(const shell::AppHandle& app, int64_t current_page,
                                                              int64_t limit);
// The newest `limit` spans without keywords.
std::vector<Trigger> select_all_uncategorized_triggers_with_limit(const shell::AppHandle& app, int64_t limit);
// Spans linked to one keyword, the one that ended last first; [page count, page].
TriggerPage select_keyword_triggers_with_pagination(const shell::AppHandle& app, int64_t keyword_id,
                                                    int64_t current_page, int64_t limit);
// Spans linked to any keyword of one category, each once, newest id first; no category id matches
// nothing. [page count, page].
TriggerPage select_category_triggers_with_pagination(const shell::AppHandle& app, std::optional<int64_t> category_id,
                                                     int64_t current_page, int64_t limit);

}  // namespace ostrel::commands::select_commands
