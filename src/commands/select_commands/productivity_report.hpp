#pragma once
// How many seconds of a window of local days were productive, unproductive, neutral and focused.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

#include "base/sqlite.hpp"
#include "commands/select_commands/daily_reports.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::select_commands {

struct ProductivityReport {
  int64_t total_seconds = 0;  // productive + unproductive + neutral; focus is not added
  int64_t productive_percentage = 0;
  int64_t unproductive_percentage = 0;
  int64_t neutral_percentage = 0;
  int64_t productive_seconds = 0;
  int64_t unproductive_seconds = 0;
  int64_t focused_seconds = 0;
  int64_t focused_percentage = 0;
  int64_t neutral_seconds = 0;  // neutral keywords plus category 0
  bool operator==(const ProductivityReport&) const = default;
};

void to_json(nlohmann::ordered_json& j, const ProductivityReport& report);

// The share of `part` in `total` in whole percent: part / total × 100 in double precision, rounded
// up, kept within 0..100; 0 when the total is 0.
int64_t percentage(int64_t part, int64_t total);

// The sum a keyword's seconds count toward: productive, unproductive, or neutral when it has no
// productivity.
int64_t& productivity_bucket(ProductivityReport& sums, const std::optional<bool>& productive);
// Sets the total (productive + unproductive + neutral; a total past 64 bits fails the command) and
// the four percentages from the seconds in `r`.
void complete_report(ProductivityReport& r);

// The report of one window on `db`, inside whatever transaction the caller holds.
ProductivityReport productivity_report(sqlite::Connection& db, const DayWindow& window);
ProductivityReport select_daily_productivity_reports(const shell::AppHandle& app, const DayWindow& window);

}  // namespace ostrel::commands::select_commands
