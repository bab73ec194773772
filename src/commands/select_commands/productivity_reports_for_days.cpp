#include "commands/select_commands/productivity_reports_for_days.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "commands/rows.hpp"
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

namespace {

// "YYYY-MM-DD" of the day after `day`; `day` itself when it is not such a date.
std::string day_after(const std::string& day) {
  int y = 0;
  unsigned m = 0, d = 0;
  char rest = 0;
  if (std::sscanf(day.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &rest) != 3) return day;
  const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!date.ok()) return day;
  const std::chrono::year_month_day next{std::chrono::sys_days(date) + std::chrono::days{1}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
                static_cast<unsigned>(next.day()));
  return text;
}

// The days the windows cover, as runs read one pass each: sorted by their first day, a window joins
// the run before it when it begins no later than the day after the run's last day. The reports
// page's chart (every day of its range, one window each) is one run.
std::vector<DayWindow> runs_of(std::vector<DayWindow> windows) {
  std::sort(windows.begin(), windows.end(), [](const DayWindow& a, const DayWindow& b) { return a.from < b.from; });
  std::vector<DayWindow> runs;
  for (DayWindow& w : windows) {
    if (!runs.empty() && w.from <= day_after(runs.back().to)) {
      runs.back().to = std::max(runs.back().to, w.to);
    } else {
      runs.push_back(std::move(w));
    }
  }
  return runs;
}

// The seconds of each day text the day rows name, kept as a report's sums (neutral holds category 0
// and the neutral keywords, focused category 1), then summed over a window of days. Only rows of
// integer seconds of at least 0 are taken, and only while the seconds of all of them together stay
// in 64 bits: then every window's sums do too, and they are the sums the one-window report makes,
// in any order, without its errors.
class DaySums {
 public:
  // Adds the seconds of a day row (its day text in column 0, its seconds in column 1) to the sum
  // `pick(report)` of that day; focus is counted apart, as it is not part of a report's total.
  // False when the row is not one those sums take.
  template <class Pick>
  bool add(const sqlite::Statement& st, bool focus, Pick&& pick) {
    if (st.column_type(0) != SQLITE_TEXT || st.column_type(1) != SQLITE_INTEGER) return false;
    const int64_t seconds = st.column_int64(1);
    int64_t& all = focus ? focused_ : counted_;
    if (seconds < 0 || __builtin_add_overflow(all, seconds, &all)) return false;
    pick(of(st.column_text_view(0))) += seconds;  // at most `all`
    return true;
  }

  // Sorts the days as SQLite orders their texts and sums them up, for `window` afterwards.
  void close() {
    std::sort(days_.begin(), days_.end(), [](const Day& a, const Day& b) { return a.date < b.date; });
    ProductivityReport sum;
    for (Day& d : days_) {
      sum.productive_seconds += d.sums.productive_seconds;
      sum.unproductive_seconds += d.sums.unproductive_seconds;
      sum.neutral_seconds += d.sums.neutral_seconds;
      sum.focused_seconds += d.sums.focused_seconds;
      d.sums = sum;  // up to and including this day
    }
  }

  // The report of the days from `window.from` to `window.to`, both included.
  ProductivityReport window(const DayWindow& window) const {
    const auto first = std::lower_bound(days_.begin(), days_.end(), window.from,
                                        [](const Day& d, const std::string& from) { return d.date < from; });
    const auto end = std::upper_bound(days_.begin(), days_.end(), window.to,
                                      [](const std::string& to, const Day& d) { return to < d.date; });
    ProductivityReport r;
    if (first < end) {
      const ProductivityReport& last = std::prev(end)->sums;
      const ProductivityReport before = first == days_.begin() ? ProductivityReport{} : std::prev(first)->sums;
      r.productive_seconds = last.productive_seconds - before.productive_seconds;
      r.unproductive_seconds = last.unproductive_seconds - before.unproductive_seconds;
      r.neutral_seconds = last.neutral_seconds - before.neutral_seconds;
      r.focused_seconds = last.focused_seconds - before.focused_seconds;
    }
    complete_report(r);
    return r;
  }

 private:
  struct Day {
    std::string date;
    ProductivityReport sums;
  };

  // The sums of the day `date`, new ones when it is not yet known. A keyword's rows come in the order
  // of their days, which is mostly the order in which the days were first met: the day after the
  // last one found is tried first.
  ProductivityReport& of(std::string_view date) {
    if (next_ >= days_.size() || days_[next_].date != date) {
      key_.assign(date);
      const auto [it, added] = index_.try_emplace(key_, days_.size());
      if (added) days_.push_back(Day{key_, {}});
      next_ = it->second;
    }
    return days_[next_++].sums;
  }

  std::unordered_map<std::string, std::size_t> index_;
  std::vector<Day> days_;
  std::string key_;
  std::size_t next_ = 0;
  int64_t counted_ = 0;  // every second of productive, unproductive and neutral, all days together
  int64_t focused_ = 0;
};

// Reads the day rows of every run into `sums`, each statement prepared once; false when a row is
// one DaySums does not take, or a value cannot be read.
bool read_runs(sqlite::Connection& db, const std::vector<DayWindow>& runs, DaySums& sums) {
  try {
    // Each keyword's productivity read once, its days then sought in the (keyword_id, date_created,
    // seconds) index run by run.
    std::vector<std::pair<int64_t, std::optional<bool>>> keywords;
    auto keyword_list = db.prepare("SELECT id, is_productive FROM keywords;");
    while (keyword_list.step())
      keywords.emplace_back(keyword_list.column_int64(0), column::optional_boolean(keyword_list, 1));
    auto categories = db.prepare(
        "SELECT date_created, seconds FROM daily_category_reports WHERE category_id = ?3 "
        "AND date_created >= ?1 AND date_created <= ?2;");
    auto keyword_days = db.prepare(
        "SELECT date_created, seconds FROM daily_keyword_reports WHERE keyword_id = ?3 "
        "AND date_created >= ?1 AND date_created <= ?2;");
    const auto read = [&](sqlite::Statement& st, const DayWindow& run, int64_t id, bool focus, auto&& pick) {
      st.reset();
      st.bind_all(run.from, run.to, id);
      while (st.step()) {
        if (!sums.add(st, focus, pick)) return false;
      }
      return true;
    };
    for (const DayWindow& run : runs) {
      const bool read_categories =
          read(categories, run, 0, false, [](ProductivityReport& day) -> int64_t& { return day.neutral_seconds; }) &&
          read(categories, run, 1, true, [](ProductivityReport& day) -> int64_t& { return day.focused_seconds; });
      if (!read_categories) return false;
      for (const auto& [id, productive] : keywords) {
        const auto to = [&](ProductivityReport& day) -> int64_t& { return productivity_bucket(day, productive); };
        if (!read(keyword_days, run, id, false, to)) return false;
      }
    }
  } catch (const sqlite::Error&) {
    return false;  // a value that cannot be read, or the database's own fault: told window by window
  }
  return true;
}

}  // namespace

std::vector<ProductivityReport> select_daily_productivity_reports_for_days(const shell::AppHandle& app,
                                                                           const std::vector<DayWindow>& windows) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    std::vector<ProductivityReport> reports;
    reports.reserve(windows.size());
    DaySums sums;
    if (!windows.empty() && read_runs(db, runs_of(windows), sums)) {
      sums.close();
      for (const DayWindow& window : windows) reports.push_back(sums.window(window));
    } else {
      // Rows the sums do not take: each window as the one-window command reads it, errors and all.
      for (const DayWindow& window : windows) reports.push_back(productivity_report(db, window));
    }
    return reports;
  });
}

}  // namespace ostrel::commands::select_commands
