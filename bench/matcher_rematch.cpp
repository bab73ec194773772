// Re-matching a year of heavy use (1,000,000 triggers) with the seed catalogue.
//
// The database file is generated on the first run (OSTREL_BENCH_DB, default
// "year_of_data.sqlite3" in the working directory) and reused afterwards; run the program a second
// time to read a peak memory figure that does not include the generation. The goal, 6.5 s, is for
// two cores: run it as `taskset -c 0,1 ./bench_matcher_rematch` (scripts/bench does); the verdict
// line is printed only when the process may run on exactly two.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/event_sink.hpp"
#include "base/migrations.hpp"
#include "gen/year_file.hpp"
#include "matcher/match_past_triggers.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"

namespace {

using namespace ostrel;

class NullEvents : public EventSink {
 public:
  void emit(const std::string&, const nlohmann::json&) override {}
};

struct Setup {
  std::shared_ptr<AppState> state;
  NullEvents events;
  bool generated = false;
};

Setup& setup() {
  static Setup s = [] {
    Setup r;
    auto conn = bench::open_year_file(bench::year_file_path("OSTREL_BENCH_DB", "year_of_data.sqlite3"), &r.generated);
    r.state = std::make_shared<AppState>(std::move(conn));
    matcher::generate_matcher(*r.state);
    return r;
  }();
  return s;
}

constexpr double kGoalSeconds = 6.5;
std::vector<double> run_seconds;  // each run's wall time

void BM_MatchPastTriggers(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    matcher::match_past_triggers(*s.state, s.events);
    run_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["generated_in_this_run"] = s.generated ? 1 : 0;
  auto db = s.state->db.lock();
  auto st = db->prepare(
      "SELECT (SELECT COUNT(*) FROM triggers), (SELECT COUNT(*) FROM trigger_keywords), "
      "(SELECT COUNT(*) FROM uncategorized_triggers)");
  st.step();
  state.counters["triggers"] = static_cast<double>(st.column_int64(0));
  state.counters["links"] = static_cast<double>(st.column_int64(1));
  state.counters["uncategorized"] = static_cast<double>(st.column_int64(2));
}
BENCHMARK(BM_MatchPastTriggers)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (run_seconds.empty()) return 0;
  const double mean = std::accumulate(run_seconds.begin(), run_seconds.end(), 0.0) /
                      static_cast<double>(run_seconds.size());
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf("re-match of the year on %d cores: mean of %zu runs %.2f s, goal <= %.1f s on 2 cores", cores,
              run_seconds.size(), mean, kGoalSeconds);
  if (cores == 2) std::printf(" %s\n", mean <= kGoalSeconds ? "[met]" : "[MISSED]");
  else std::printf(" (not judged: run it on two cores)\n");
  return 0;
}
