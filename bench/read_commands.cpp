// Every read command the web interface sends, on a generated year of heavy use (1,000,000
// triggers, 800,000 keyword links), with the arguments its pages send: the dashboard's day, the
// reports page's eight days, a one-year range, the busiest and a quiet category, the busiest
// keyword, first and last pages; the category pages also right after a new span of the category
// (as the tracker appends one), right after an edit of a span row, right after a change of one link and right after
// a keyword leaves or joins the category (each write makes the category's ids be read afresh). Each call goes through
// the registered handler (argument decoding and the JSON text are part of the figure); after one untimed call, five
// timed ones give the median, printed in a table beside the goal of that call.
//
// A second pass asks the busy category's pages again on a copy of the year without its uncategorized spans (as
// "Delete all uncategorized" leaves it): the trigger ids then have gaps all through, so which ids still have a row
// cannot be settled for the whole run at once, and each must be looked up or known from before.
//
// The year is the file of OSTREL_BENCH_QUERIES_DB (default "year_of_queries.sqlite3" in the
// working directory), generated on the first run and left as it is (the copy lives in a temporary folder of the
// process and is removed at the end). `--five-years` asks the same on five generated years, 2021 to 2025, the last
// of them the same year (OSTREL_BENCH_HISTORY_DB, default "five_years_of_queries.sqlite3"), against the goals for
// a long history: 30 ms for a first page, 100 ms for any page, 150 ms for reports over the whole history; the
// pass on a copy with gaps is then left out. `--prepare` only makes sure the file exists (the page benchmark copies
// it); any other argument keeps the cases whose command or case contains it. The process runs in Europe/Berlin
// unless TZ is set.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/delete_commands/delete_commands.hpp"
#include "commands/select_commands/select_commands.hpp"
#include "commands/utils/utils.hpp"
#include "gen/temp_db.hpp"
#include "gen/year_file.hpp"
#include "state/app_state.hpp"

namespace {

using namespace ostrel;
using nlohmann::json;

struct Case {
  std::string page;
  std::string command;
  std::string label;
  json args;
  double goal_ms;
  // What each call follows: nothing, a new span of the busy category (the tracker's usual write),
  // an edit of one span's row, a link change (one link taken out and put back), or a keyword of
  // the busy category leaving it or joining it again (which changes which spans it holds).
  enum class Before { nothing, new_span, edit, link_change, keyword_moves } before = Before::nothing;
};

// One local day as the pages send it (00:00:00 to 23:59:59 local time), in UTC; the year is in
// Europe/Berlin, so December is UTC+1.
json window(const std::string& from, const std::string& to) { return {{"from", from}, {"to", to}}; }
const json kToday = window("2025-12-30T23:00:00.000Z", "2025-12-31T22:59:59.000Z");
const json kEightDays = window("2025-12-23T23:00:00.000Z", "2025-12-31T22:59:59.000Z");
const json kYear = window("2024-12-31T23:00:00.000Z", "2025-12-31T22:59:59.000Z");
const json kFiveYears = window("2020-12-31T23:00:00.000Z", "2025-12-31T22:59:59.000Z");

// The local days from `first` (year, month, day) on, `count` of them, each as the window a page
// sends for it: the reports page's chart asks for its range's days in one call.
json day_windows(int year, int month, int day, int count) {
  const auto utc = [](std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return std::string(text);
  };
  const auto midnight = [&](int offset) {
    std::tm tm{};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day + offset, tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  json days = json::array();
  for (int i = 0; i < count; ++i) days.push_back(window(utc(midnight(i)), utc(midnight(i + 1) - 1)));
  return {{"days", days}};
}

json with(json base, const json& extra) {
  for (const auto& [k, v] : extra.items()) base[k] = v;
  return base;
}
json paged(json base, int64_t page, int64_t limit) {
  return with(std::move(base), {{"currentPage", page}, {"limit", limit}});
}

int64_t last_page(int64_t count, int64_t limit) { return std::max<int64_t>(1, (count + limit - 1) / limit); }

// The categories and the keyword the cases look at, found in the year once.
struct Subjects {
  int64_t busy_category = 0, busy_category_spans = 0;
  int64_t busy_category_keyword = 0;  // a keyword of the busy category, for the new spans
  int64_t top_trigger = 0;            // the year's highest trigger id; the new spans go above it
  int64_t quiet_category = 0, quiet_category_spans = 0;
  int64_t busy_keyword = 0, busy_keyword_spans = 0;
};

Subjects find_subjects(sqlite::Connection& db) {
  Subjects s;
  auto categories = db.prepare(
      "SELECT ck.category_id, COUNT(DISTINCT tk.trigger_id) AS n FROM category_keywords ck "
      "JOIN trigger_keywords tk ON tk.keyword_id = ck.keyword_id WHERE ck.category_id > 1 "
      "GROUP BY ck.category_id ORDER BY n DESC");
  while (categories.step()) {
    const int64_t id = categories.column_int64(0), n = categories.column_int64(1);
    if (s.busy_category == 0) s.busy_category = id, s.busy_category_spans = n;
    s.quiet_category = id, s.quiet_category_spans = n;
  }
  auto keyword = db.prepare(
      "SELECT keyword_id, COUNT(*) AS n FROM trigger_keywords GROUP BY keyword_id ORDER BY n DESC LIMIT 1");
  if (keyword.step()) s.busy_keyword = keyword.column_int64(0), s.busy_keyword_spans = keyword.column_int64(1);
  auto member = db.prepare("SELECT MIN(keyword_id) FROM category_keywords WHERE category_id = ?1");
  member.bind(1, s.busy_category);
  member.step();
  s.busy_category_keyword = member.column_int64(0);
  auto top = db.prepare("SELECT MAX(id) FROM triggers");
  top.step();
  s.top_trigger = top.column_int64(0);
  return s;
}

std::string busy_label(const Subjects& s) {
  return "category " + std::to_string(s.busy_category) + " (" + std::to_string(s.busy_category_spans) + " spans)";
}

// The busy category's first, second, middle and last page, after each kind of write in turn. Any write
// makes the category's ids be read afresh: its first page then within 50 ms, at rest within 20.
std::vector<Case> busy_pages(const Subjects& s, const std::string& suffix) {
  const json busy_id = {{"categoryId", s.busy_category}};
  const int64_t last = last_page(s.busy_category_spans, 17);
  std::vector<Case> pages;
  for (const auto& [after, before] : {std::pair<const char*, Case::Before>{"", Case::Before::nothing},
                                      {", after a new span", Case::Before::new_span},
                                      {", after an edit", Case::Before::edit},
                                      {", after a link change", Case::Before::link_change},
                                      {", after a keyword leaves or joins", Case::Before::keyword_moves}}) {
    const double first_page_goal = before == Case::Before::nothing ? 20.0 : 50.0;
    for (auto [name, page] :
         {std::pair<const char*, int64_t>{"page 1", 1}, {"page 2", 2}, {"middle page", last / 2}, {"last page", last}})
      pages.push_back({"category", "select_category_triggers_with_pagination",
                       busy_label(s) + ", " + name + after + suffix, paged(busy_id, page, 17),
                       page == 1 ? first_page_goal : 100.0, before});
  }
  return pages;
}

std::vector<Case> cases(const Subjects& s) {
  const std::string busy = busy_label(s);
  const std::string quiet = "category " + std::to_string(s.quiet_category) + " (" +
                            std::to_string(s.quiet_category_spans) + " spans)";
  const std::string keyword = "keyword " + std::to_string(s.busy_keyword) + " (" +
                              std::to_string(s.busy_keyword_spans) + " spans)";
  const json busy_id = {{"categoryId", s.busy_category}};
  const json quiet_id = {{"categoryId", s.quiet_category}};
  const json keyword_id = {{"keywordId", s.busy_keyword}};
  std::vector<Case> all = {
      {"dashboard", "select_daily_productivity_reports", "today", kToday, 20},
      {"dashboard", "select_timeline_triggers", "today", kToday, 20},
      {"dashboard", "select_triggers_with_pagination", "today, page 1 of 17", paged(kToday, 1, 17), 20},
      {"dashboard", "select_daily_category_reports", "today", kToday, 20},
      {"dashboard", "select_daily_keyword_reports", "today", kToday, 20},
      {"dashboard", "select_all_uncategorized_triggers_with_pagination", "page 1 of 100", paged(json::object(), 1, 100),
       20},
      {"reports", "select_daily_productivity_reports", "8 days", kEightDays, 20},
      {"reports", "select_daily_category_reports", "8 days", kEightDays, 20},
      {"reports", "select_daily_keyword_reports", "8 days", kEightDays, 20},
      {"reports", "select_timeline_triggers", "8 days", kEightDays, 30},
      {"reports", "select_daily_productivity_reports", "one year", kYear, 30},
      {"reports", "select_daily_category_reports", "one year", kYear, 30},
      {"reports", "select_daily_keyword_reports", "one year", kYear, 30},
      {"reports", "select_daily_productivity_reports", "2021 to 2025", kFiveYears, 150},
      {"reports", "select_daily_category_reports", "2021 to 2025", kFiveYears, 150},
      {"reports", "select_daily_keyword_reports", "2021 to 2025", kFiveYears, 150},
      {"reports", "select_daily_productivity_reports_for_days", "8 days, one window each", day_windows(2025, 12, 24, 8),
       20},
      {"reports", "select_daily_productivity_reports_for_days", "every day of one year", day_windows(2025, 1, 1, 365),
       150},
      {"reports", "select_daily_productivity_reports_for_days", "every day of 2021 to 2025",
       day_windows(2021, 1, 1, 1826), 150},
      {"categories", "select_categories", "all", json::object(), 20},
      {"categories", "select_categories", "search \"o\"", {{"search", "o"}}, 20},
      {"category", "select_category_by_id", busy, {{"id", s.busy_category}}, 20},
      {"category", "select_category_keywords", busy, busy_id, 20},
      {"category", "select_category_reports", busy + ", one day", with(kToday, {{"id", s.busy_category}}), 20},
  };
  for (Case& c : busy_pages(s, "")) all.push_back(std::move(c));
  const Case rest[] = {
      {"category", "select_category_triggers_with_pagination", quiet + ", page 1", paged(quiet_id, 1, 17), 20},
      {"category", "select_category_triggers_with_pagination", quiet + ", last page",
       paged(quiet_id, last_page(s.quiet_category_spans, 17), 17), 100},
      {"keywords", "select_keywords", "all", json::object(), 20},
      {"keyword", "select_keyword_by_id", keyword, keyword_id, 20},
      {"keyword", "select_keyword_categories", keyword, keyword_id, 20},
      {"keyword", "select_keyword_reports", keyword + ", one day", with(kToday, {{"id", s.busy_keyword}}), 20},
      {"keyword", "select_keyword_triggers_with_pagination", keyword + ", page 1", paged(keyword_id, 1, 17), 20},
      {"keyword", "select_keyword_triggers_with_pagination", keyword + ", last page",
       paged(keyword_id, last_page(s.busy_keyword_spans, 17), 17), 100},
  };
  all.insert(all.end(), std::begin(rest), std::end(rest));
  return all;
}

// The write a case's calls follow, committed before the call starts.
void write_before(const shell::AppHandle& app, const Subjects& s, const Case& c) {
  auto db = app.state<AppState>().db.lock();
  switch (c.before) {
    case Case::Before::nothing: return;
    case Case::Before::new_span: {
      // A copy of the year's last span, with its link to a keyword of the busy category.
      sqlite::Transaction write(*db, "BEGIN IMMEDIATE");
      db->execute_batch(
          "INSERT INTO triggers (title, url, bundle_identifier, executable_name, date_from, date_to) "
          "SELECT title, url, bundle_identifier, executable_name, date_from, date_to FROM triggers "
          "WHERE id = (SELECT MAX(id) FROM triggers);");
      auto link = db->prepare("INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (?1, ?2);");
      link.bind_all(s.busy_category_keyword, db->last_insert_rowid());
      link.run();
      write.commit();
      return;
    }
    case Case::Before::edit: db->execute_batch("UPDATE triggers SET title = title WHERE id = 1;"); return;
    case Case::Before::keyword_moves: {
      // The busy category's lowest keyword leaves it when it is there, and joins it again when not.
      auto member = db->prepare("SELECT 1 FROM category_keywords WHERE category_id = ?1 AND keyword_id = ?2;");
      member.bind_all(s.busy_category, s.busy_category_keyword);
      const bool leaves = member.step();
      auto move = db->prepare(leaves ? "DELETE FROM category_keywords WHERE category_id = ?1 AND keyword_id = ?2;"
                                     : "INSERT INTO category_keywords (category_id, keyword_id) VALUES (?1, ?2);");
      move.bind_all(s.busy_category, s.busy_category_keyword);
      move.run();
      return;
    }
    case Case::Before::link_change: {
      // The newest link taken out and put back as it was, rowid and all.
      sqlite::Transaction write(*db, "BEGIN IMMEDIATE");
      auto newest = db->prepare(
          "SELECT rowid, keyword_id, trigger_id FROM trigger_keywords WHERE rowid = (SELECT MAX(rowid) FROM "
          "trigger_keywords);");
      newest.step();
      const int64_t rowid = newest.column_int64(0), keyword = newest.column_int64(1), trigger = newest.column_int64(2);
      db->prepare("DELETE FROM trigger_keywords WHERE rowid = ?1;").bind(1, rowid).run();
      db->prepare("INSERT INTO trigger_keywords (rowid, keyword_id, trigger_id) VALUES (?1, ?2, ?3);")
          .bind_all(rowid, keyword, trigger)
          .run();
      write.commit();
      return;
    }
  }
}

// Takes the spans the cases added out again, so that the year stays as generated.
void remove_new_spans(const shell::AppHandle& app, const Subjects& s) {
  auto db = app.state<AppState>().db.lock();
  auto st = db->prepare("DELETE FROM triggers WHERE id > ?1;");
  st.bind(1, s.top_trigger);
  st.run();
}

double call_ms(const commands::CommandTable& table, const shell::AppHandle& app, const Subjects& s, const Case& c) {
  const auto& handler = table.at(c.command).handler;
  write_before(app, s, c);
  const auto start = std::chrono::steady_clock::now();
  commands::Args decoded(c.command, c.args);
  auto result = handler(app, decoded);
  volatile size_t bytes = result.dump().size();
  (void)bytes;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median_of_five(const commands::CommandTable& table, const shell::AppHandle& app, const Subjects& s,
                      const Case& c) {
  call_ms(table, app, s, c);  // warms the page cache and the statement paths
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) runs.push_back(call_ms(table, app, s, c));
  if (c.before == Case::Before::new_span) remove_new_spans(app, s);
  if (c.before == Case::Before::keyword_moves) {
    auto db = app.state<AppState>().db.lock();
    db->prepare("INSERT OR IGNORE INTO category_keywords (category_id, keyword_id) VALUES (?1, ?2);")
        .bind_all(s.busy_category, s.busy_category_keyword)
        .run();
  }
  std::sort(runs.begin(), runs.end());
  return runs[2];
}

// The case is one that the command-line argument keeps (an empty one keeps all).
bool chosen(const Case& c, const std::string& only) {
  return only.empty() || c.command.find(only) != std::string::npos || c.label.find(only) != std::string::npos;
}

shell::AppHandle app_on(sqlite::Connection conn) {
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->managed.manage(std::make_shared<AppState>(std::move(conn)));
  return shell::AppHandle(ctx);
}

// The goal of a case on a long history: a first page within 30 ms, any page within 100 ms, and
// reports over the whole of it within 150 ms.
double long_history_goal(const Case& c) { return c.goal_ms < 100 ? 30 : c.goal_ms; }

// Times the chosen cases and prints a row for each; the number of them above their goal.
int run_cases(const commands::CommandTable& table, const shell::AppHandle& app, const Subjects& s,
              const std::vector<Case>& list, const std::string& only, bool long_history = false) {
  int over = 0;
  for (Case c : list) {
    if (!chosen(c, only)) continue;
    if (long_history) c.goal_ms = long_history_goal(c);
    const double ms = median_of_five(table, app, s, c);
    const bool met = ms <= c.goal_ms;
    over += met ? 0 : 1;
    std::printf("%-10s %-50s %-74s %9.2f %5s%.0f %s\n", c.page.c_str(), c.command.c_str(), c.label.c_str(), ms,
                "<= ", c.goal_ms, met ? "[met]" : "[MISSED]");
  }
  return over;
}

// A copy of the year at `path` without its uncategorized spans, taken out as the app's "Delete all uncategorized"
// takes them, on a connection set up as the year's own.
sqlite::Connection copy_without_uncategorized(const shell::AppHandle& year, const std::string& path) {
  {
    auto copy = sqlite::Connection::open(path);
    auto db = year.state<AppState>().db.lock();
    commands::utils::backup_database(*db, copy);
  }
  auto conn = bench::open_year_file(path);
  commands::delete_commands::delete_all_uncategorized_triggers(conn);
  conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  return conn;
}

constexpr const char* kWithGaps = ", with gaps";

}  // namespace

int main(int argc, char** argv) {
  setenv("TZ", "Europe/Berlin", 0);
  tzset();
  int first_arg = 1;
  const bool five_years = argc > first_arg && std::strcmp(argv[first_arg], "--five-years") == 0;
  if (five_years) ++first_arg;
  const std::string path = five_years
                               ? bench::year_file_path("OSTREL_BENCH_HISTORY_DB", "five_years_of_queries.sqlite3")
                               : bench::year_file_path("OSTREL_BENCH_QUERIES_DB", "year_of_queries.sqlite3");
  bool generated = false;
  auto conn = bench::open_year_file(path, &generated, five_years ? 5 : 1);
  if (generated) std::printf("generated %s into %s\n", five_years ? "five years" : "the year", path.c_str());
  if (argc > first_arg && std::strcmp(argv[first_arg], "--prepare") == 0) return 0;
  // An argument keeps only the cases whose command or case text contains it.
  const std::string only = argc > first_arg ? argv[first_arg] : "";

  const Subjects subjects = find_subjects(conn);
  const shell::AppHandle app = app_on(std::move(conn));
  commands::CommandTable table;
  commands::select_commands::register_commands(table);

  std::printf("Read commands on %s, median of 5 calls (ms)\n",
              five_years ? "five generated years (2021 to 2025)" : "the generated year");
  std::printf("%-10s %-50s %-74s %9s %7s\n", "page", "command", "case", "median", "goal");
  int over = run_cases(table, app, subjects, cases(subjects), only, five_years);

  const auto gap_cases = busy_pages(subjects, kWithGaps);
  if (!five_years && std::any_of(gap_cases.begin(), gap_cases.end(), [&](const Case& c) { return chosen(c, only); })) {
    const std::filesystem::path copy = bench::temp_db("year_with_gaps.sqlite3");
    {
      auto gap_conn = copy_without_uncategorized(app, copy.string());
      const Subjects gap_subjects = find_subjects(gap_conn);
      const shell::AppHandle gaps = app_on(std::move(gap_conn));
      over += run_cases(table, gaps, gap_subjects, busy_pages(gap_subjects, kWithGaps), only);
    }  // the copy's connection closes here, before its folder goes
    std::filesystem::remove_all(copy.parent_path());
  }
  std::printf("%d of the calls above their goal\n", over);
  return 0;
}
