// Tracker cost of one recorded span: one window message handled by the tracker with the seed
// keyword catalogue, i.e. the match of the new window plus the writes of the closing span (trigger,
// keyword links or uncategorized row, focus mark, day totals) and the queued event. Making the
// window record (a few short strings) is inside the timed loop too; it is small beside the writes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/migrations.hpp"
#include "gen/span_feed.hpp"
#include "gen/temp_db.hpp"
#include "gen/year_of_data.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"
#include "tracker/tracker.hpp"

namespace {

using namespace ostrel;

void run_spans(benchmark::State& st, sqlite::Connection conn) {
  bench::SpanFeed feed(std::move(conn));
  for (auto _ : st) feed.next();
}

using bench::temp_db;

void BM_TrackerSpan_InMemory(benchmark::State& st) { run_spans(st, migrations::open_migrated_in_memory()); }

// A database file set up as start-up sets it up (WAL, synchronous NORMAL).
void BM_TrackerSpan_File(benchmark::State& st) {
  auto path = temp_db("empty.sqlite3");
  auto conn = sqlite::Connection::open(path.string());
  migrations::bring_to_latest(conn);
  run_spans(st, std::move(conn));
  std::filesystem::remove_all(path.parent_path());
}

// The same after a year of heavy use (200,000 triggers), so the indexes the writes touch are large.
void BM_TrackerSpan_FileWithAYearOfData(benchmark::State& st) {
  auto path = temp_db("year.sqlite3");
  auto conn = sqlite::Connection::open(path.string());
  migrations::bring_to_latest(conn);
  bench::YearOfDataOptions options;
  options.triggers = 200'000;
  options.keyword_links = 160'000;
  options.focus_marks = 20'000;
  options.uncategorized = 40'000;
  try {
    bench::generate_year_of_data(conn, options);
  } catch (const std::exception& e) {
    st.SkipWithError(e.what());
    std::filesystem::remove_all(path.parent_path());
    return;
  }
  run_spans(st, std::move(conn));
  std::filesystem::remove_all(path.parent_path());
}

// For comparison: the match half alone (read locks, four texts, the rule), as the tracker runs it.
void BM_TrackerMatchOnly(benchmark::State& st) {
  auto ctx = std::make_shared<shell::AppContext>();
  auto app_state = std::make_shared<AppState>(migrations::open_migrated_in_memory());
  ctx->managed.manage(app_state);
  shell::AppHandle app(ctx);
  matcher::generate_matcher(*app_state);
  std::vector<tracker::Window> windows;
  for (size_t i = 0; i < bench::kSampleWindows; ++i) windows.push_back(bench::sample_window(i));
  size_t i = 0;
  for (auto _ : st) {
    const tracker::Window& w = windows[i++ % windows.size()];
    auto url = app_state->url_matcher.read();
    auto title = app_state->title_matcher.read();
    auto executable = app_state->executable_name_matcher.read();
    auto keyword_map = app_state->keyword_map.read();
    const matcher::MatchInput inputs[] = {
        {&w.title, &*title}, {&w.url, &*url}, {&w.executable_name, &*executable}, {&w.bundle_identifier, &*executable}};
    benchmark::DoNotOptimize(matcher::match_keywords(inputs, *keyword_map));
  }
}

}  // namespace

BENCHMARK(BM_TrackerMatchOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackerSpan_InMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackerSpan_File)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackerSpan_FileWithAYearOfData)->Unit(benchmark::kMicrosecond)->Iterations(20000);

BENCHMARK_MAIN();
