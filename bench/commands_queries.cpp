// The dashboard's queries for one day on a year of heavy use (1,000,000 triggers, 800,000 keyword
// links, 100,000 focus marks, 200,000 uncategorized): the timeline, the first page of 17 triggers
// with their keyword lists, and the three daily reports. Each call goes through the registered
// handler, so argument decoding and the JSON result are part of the figure.
//
// The database file is generated on the first run (OSTREL_BENCH_QUERIES_DB, default
// "year_of_queries.sqlite3" in the working directory) and reused afterwards. The process runs in
// Europe/Berlin unless TZ is set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "commands/select_commands/select_commands.hpp"
#include "gen/year_file.hpp"
#include "state/app_state.hpp"

namespace {

using namespace ostrel;

struct Setup {
  shell::AppHandle app;
  commands::CommandTable table;
};

Setup& setup() {
  static Setup s = [] {
    auto conn = bench::open_year_file(bench::year_file_path("OSTREL_BENCH_QUERIES_DB", "year_of_queries.sqlite3"));
    Setup r;
    auto ctx = std::make_shared<shell::AppContext>();
    ctx->managed.manage(std::make_shared<AppState>(std::move(conn)));
    r.app = shell::AppHandle(ctx);
    commands::select_commands::register_commands(r.table);
    return r;
  }();
  return s;
}

// One local day as the dashboard sends it: its first and last millisecond, in UTC.
nlohmann::json local_day(const std::string& from, const std::string& to) { return {{"from", from}, {"to", to}}; }

// A weekday in the middle of the generated year, and its last day (the dashboard's "today").
const nlohmann::json kMidYear = local_day("2025-07-15T22:00:00.000Z", "2025-07-16T21:59:59.999Z");
const nlohmann::json kLastDay = local_day("2025-12-30T23:00:00.000Z", "2025-12-31T22:59:59.999Z");

void run(benchmark::State& state, const char* command, nlohmann::json args) {
  auto& s = setup();
  const auto& handler = s.table.at(command).handler;
  size_t bytes = 0;
  for (auto _ : state) {
    commands::Args decoded(command, args);
    auto result = handler(s.app, decoded);
    bytes = result.dump().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

nlohmann::json first_page(nlohmann::json day) {
  day["currentPage"] = 1;
  day["limit"] = 17;
  return day;
}

void BM_timeline(benchmark::State& st, nlohmann::json day) { run(st, "select_timeline_triggers", day); }
void BM_triggers_page(benchmark::State& st, nlohmann::json day) {
  run(st, "select_triggers_with_pagination", first_page(day));
}
void BM_daily_categories(benchmark::State& st, nlohmann::json day) { run(st, "select_daily_category_reports", day); }
void BM_daily_keywords(benchmark::State& st, nlohmann::json day) { run(st, "select_daily_keyword_reports", day); }
void BM_productivity(benchmark::State& st, nlohmann::json day) { run(st, "select_daily_productivity_reports", day); }

#define DAY_BENCH(fn)                                                       \
  BENCHMARK_CAPTURE(fn, mid_year, kMidYear)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(fn, last_day, kLastDay)->Unit(benchmark::kMillisecond)

DAY_BENCH(BM_timeline);
DAY_BENCH(BM_triggers_page);
DAY_BENCH(BM_daily_categories);
DAY_BENCH(BM_daily_keywords);
DAY_BENCH(BM_productivity);

}  // namespace

int main(int argc, char** argv) {
  setenv("TZ", "Europe/Berlin", 0);
  tzset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup();  // generate (or open) the year before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
