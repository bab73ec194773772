#pragma once
// The productivity reports of many windows of local days in one command: the reports page's chart
// asks for every day of its range at once instead of sending one call per day.
#include <cstddef>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/select_commands/daily_reports.hpp"
#include "commands/select_commands/productivity_report.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::select_commands {

// The most windows one call may name: every day of five leap years and one more.
constexpr std::size_t kMaxReportWindows = 366 * 5 + 1;

// The argument `key`: an array of at most kMaxReportWindows objects {from, to}, each a date-time as
// the one-window reports take it, `from` not after `to`; in the order given. Anything else is the
// bridge's invalid-arguments rejection, naming the window.
std::vector<DayWindow> day_windows_arg(const Args& args, const std::string& key);

// For each window, in order, what select_daily_productivity_reports answers for it; all of them
// from one state of the database (one read).
std::vector<ProductivityReport> select_daily_productivity_reports_for_days(const shell::AppHandle& app,
                                                                           const std::vector<DayWindow>& windows);

}  // namespace ostrel::commands::select_commands
