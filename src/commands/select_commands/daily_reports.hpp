#pragma once
// Sums of the daily totals over a window of local calendar days, both days included.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace ostrel::commands::select_commands {

// A window of local days, "YYYY-MM-DD" each, compared as text with `date_created`.
struct DayWindow {
  std::string from;
  std::string to;
};

struct DailyCategoryRow {
  std::optional<int64_t> id;
  std::optional<std::string> name;  // none when no category has the id any more
  int64_t seconds = 0;
  bool operator==(const DailyCategoryRow&) const = default;
};

struct DailyKeywordReportRow {
  int64_t id = 0;
  std::string keyword;
  std::optional<bool> is_productive;
  int64_t seconds = 0;
  bool operator==(const DailyKeywordReportRow&) const = default;
};

void to_json(nlohmann::ordered_json& j, const DailyCategoryRow& row);
void to_json(nlohmann::ordered_json& j, const DailyKeywordReportRow& row);

// Seconds per category in the window, Focus (id 1) left out, most seconds first.
std::vector<DailyCategoryRow> select_daily_category_reports(const shell::AppHandle& app, const DayWindow& window);
// Seconds of one category (any id, 0 and 1 included); none when it has no seconds in the window.
std::optional<int64_t> select_category_reports(const shell::AppHandle& app, int64_t id, const DayWindow& window);
// Seconds per existing keyword in the window, most seconds first.
std::vector<DailyKeywordReportRow> select_daily_keyword_reports(const shell::AppHandle& app, const DayWindow& window);
std::optional<int64_t> select_keyword_reports(const shell::AppHandle& app, int64_t id, const DayWindow& window);

}  // namespace ostrel::commands::select_commands
