// Re-matching a year of heavy use (1,000,000 triggers) with the seed catalogue.
//
// The database file is generated on the first run (OSTREL_BENCH_DB, default
// "year_of_data.sqlite3" in the working directory) and reused afterwards; run the program a second
// time to read a peak memory figure that does not include the generation. Restrict the cores
// with taskset, e.g. `taskset -c 0,1 ./bench_matcher_rematch`.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/migrations.hpp"
#include "gen/year_file.hpp"
#include "matcher/match_past_triggers.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"

namespace {

using namespace ostrel;

class NullEvents : public shell::EventSink {
 public:
  void emit(const std::string&, const nlohmann::json&) override {}
};

struct Setup {
  shell::AppHandle app;
  std::shared_ptr<AppState> state;
  bool generated = false;
};

Setup& setup() {
  static Setup s = [] {
    Setup r;
    auto conn = bench::open_year_file(bench::year_file_path("OSTREL_BENCH_DB", "year_of_data.sqlite3"), &r.generated);
    r.state = std::make_shared<AppState>(std::move(conn));
    auto ctx = std::make_shared<shell::AppContext>();
    ctx->managed.manage(r.state);
    ctx->events = std::make_shared<NullEvents>();
    r.app = shell::AppHandle(ctx);
    matcher::generate_matcher(*r.state);
    return r;
  }();
  return s;
}

void BM_MatchPastTriggers(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) matcher::match_past_triggers(*s.state, s.app.events());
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

BENCHMARK_MAIN();
