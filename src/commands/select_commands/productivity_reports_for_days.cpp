#include "commands/select_commands/productivity_reports_for_days.hpp"

#include "commands/select_commands/query_support.hpp"

namespace ostrel::commands::select_commands {

std::vector<DayWindow> day_windows_arg(const Args& args, const std::string& key) {
  const nlohmann::json& list = args.value(key);
  if (!list.is_array())
    args.reject(key, "invalid type: " + std::string(list.type_name()) + ", expected an array of {from, to} windows");
  if (list.size() > kMaxReportWindows)
    args.reject(key, std::to_string(list.size()) + " windows, at most " + std::to_string(kMaxReportWindows) +
                         " may be asked for at once");
  std::vector<DayWindow> windows;
  windows.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& item = list[i];
    const std::string at = key + "[" + std::to_string(i) + "]";
    if (!item.is_object())
      args.reject(at, "invalid type: " + std::string(item.type_name()) + ", expected an object {from, to}");
    // The window's two ends under their full names, so that a rejection says which window it is.
    nlohmann::json ends = nlohmann::json::object();
    for (const char* end : {"from", "to"}) {
      if (auto it = item.find(end); it != item.end()) ends[at + "." + end] = *it;
    }
    const Args window(args.command(), ends);
    const local_time::Instant from = instant_arg(window, at + ".from");
    const local_time::Instant to = instant_arg(window, at + ".to");
    if (from > to) args.reject(at, "`from` is after `to`");
    windows.push_back(DayWindow{local_time::local_date(from), local_time::local_date(to)});
  }
  return windows;
}

std::vector<ProductivityReport> select_daily_productivity_reports_for_days(const shell::AppHandle& app,
                                                                           const std::vector<DayWindow>& windows) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    std::vector<ProductivityReport> reports;
    reports.reserve(windows.size());
    for (const DayWindow& window : windows) reports.push_back(productivity_report(db, window));
    return reports;
  });
}

}  // namespace ostrel::commands::select_commands
