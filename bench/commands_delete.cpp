// The two bulk deletions on a year of heavy use (1,000,000 triggers, 800,000 keyword links,
// 100,000 focus marks, 200,000 uncategorized): `delete_all_data` and
// `delete_all_uncategorized_triggers`, each through the router on a fresh copy of the year, in a
// database file set up as start-up sets up the live one (WAL, foreign keys on, lookup indexes).
// `delete_all_data` runs a second time after the busiest category's first page was asked for on the
// same copy, as when the user opened a category page before: that must cost no more than on a
// fresh copy (goal: within 1.2 times; the figures are printed one above the other).
//
// The year is generated once per run into OSTREL_BENCH_DELETE_DIR (default: the system's
// temporary folder) and removed at the end; only the command itself is timed, not the copy before it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "base/migrations.hpp"
#include "gen/year_of_data.hpp"
#include "main/router.hpp"
#include "state/app_state.hpp"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

fs::path bench_dir() {
  const char* env = std::getenv("OSTREL_BENCH_DELETE_DIR");
  return env ? fs::path(env) : fs::temp_directory_path();
}

void remove_database(const fs::path& p) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
}

// The generated year, written once and copied for every iteration.
const fs::path& year_file() {
  static const fs::path file = [] {
    fs::path p = bench_dir() / "ostrel-bench-delete-year.sqlite3";
    remove_database(p);
    auto conn = sqlite::Connection::open(p.string());
    migrations::bring_to_latest(conn);
    bench::generate_year_of_data(conn);
    conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    return p;
  }();
  return file;
}

fs::path work_file() { return bench_dir() / "ostrel-bench-delete-work.sqlite3"; }

shell::AppHandle fresh_copy() {
  fs::path work = work_file();
  remove_database(work);
  fs::copy_file(year_file(), work);
  auto conn = sqlite::Connection::open(work.string());
  migrations::bring_to_latest(conn);
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->managed.manage(std::make_shared<AppState>(std::move(conn)));
  return shell::AppHandle(ctx);
}

int64_t count(const shell::AppHandle& app, const char* sql) {
  auto db = app.state<AppState>().db.lock();
  auto st = db->prepare(sql);
  st.step();
  return st.column_int64(0);
}

// Asks for the first page of the category with the most keyword links, through the router.
void open_busiest_category_page(const shell::AppHandle& app) {
  const int64_t category = count(app,
                                 "SELECT ck.category_id FROM category_keywords ck JOIN trigger_keywords tk "
                                 "ON tk.keyword_id = ck.keyword_id WHERE ck.category_id > 1 GROUP BY ck.category_id "
                                 "ORDER BY COUNT(*) DESC LIMIT 1");
  std::promise<shell::Reply> answer;
  route_command(app, "select_category_triggers_with_pagination",
                {{"categoryId", category}, {"currentPage", 1}, {"limit", 17}},
                [&](shell::Reply r) { answer.set_value(std::move(r)); });
  answer.get_future().get();
}

// The wall time of every `delete_all_data` call, on a fresh copy (false) and after a category page
// (true), for the ratio printed at the end.
constexpr double kGoalRatio = 1.2;
std::map<bool, std::vector<double>> delete_all_data_ms;

void run(benchmark::State& state, const char* command, const char* left_check, bool after_category_page = false) {
  for (auto _ : state) {
    state.PauseTiming();
    auto app = fresh_copy();
    if (after_category_page) open_busiest_category_page(app);
    state.ResumeTiming();

    const auto t0 = std::chrono::steady_clock::now();
    std::promise<shell::Reply> answer;
    route_command(app, command, nlohmann::json::object(), [&](shell::Reply r) { answer.set_value(std::move(r)); });
    auto reply = answer.get_future().get();
    if (std::string(command) == "delete_all_data")
      delete_all_data_ms[after_category_page].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());

    state.PauseTiming();
    if (!reply.ok) {
      state.SkipWithError(reply.value.dump().c_str());
      break;
    }
    if (count(app, left_check) != 0) {
      state.SkipWithError("rows left behind");
      break;
    }
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(run, delete_all_data, "delete_all_data", "SELECT count(*) FROM triggers")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(run, delete_all_data_after_a_category_page, "delete_all_data", "SELECT count(*) FROM triggers", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(run, delete_all_uncategorized_triggers, "delete_all_uncategorized_triggers",
                  "SELECT (SELECT count(*) FROM uncategorized_triggers) + "
                  "((SELECT count(*) FROM triggers) != 800000)")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("TZ")) setenv("TZ", "Europe/Berlin", 1);
  tzset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!delete_all_data_ms[false].empty() && !delete_all_data_ms[true].empty()) {
    const auto mean = [](const std::vector<double>& v) {
      return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    const double fresh = mean(delete_all_data_ms[false]), after = mean(delete_all_data_ms[true]);
    std::printf("delete_all_data after a category page %.0f ms, on a fresh copy %.0f ms: %.2fx, goal <= %.1fx %s\n",
                after, fresh, after / fresh, kGoalRatio, after <= kGoalRatio * fresh ? "[met]" : "[MISSED]");
  }
  // The two files take a quarter of a gigabyte each.
  remove_database(work_file());
  remove_database(bench_dir() / "ostrel-bench-delete-year.sqlite3");
  return 0;
}
