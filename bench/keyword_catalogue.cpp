// A large keyword catalogue: taking it in from the web service, starting up with it, and editing
// one keyword while it is stored, at 20,000 and at 100,000 keywords.
//
// - catalogue_intake/N: a fresh database (a file, set up as start-up sets up the live one) and a
//   fake web service on 127.0.0.1 serving N new, well-voted keywords. Sync passes run back to back
//   (without the 1 s pause that opens each pass in the program) until a pass adds nothing; the time
//   is the wall time of all passes together. While they run a probe takes the database lock every
//   millisecond, as a command would; longest_db_wait_ms is the longest it waited, which is how long
//   a command can be held up behind the intake (goal: about 100 ms at most).
// - start_up/N: a database file holding N keywords with their category links; the time is what
//   start-up spends on it: open and migrate (start-up indexes included), then the first matcher
//   build (goal at 100,000: under 2 s).
// - edit/N: `disable_keyword` and `update_keywords` of one keyword through the router on that
//   database, each with its matcher rebuild (goal: under 100 ms at 20,000, under 1 s at 100,000).
//
// The files live in OSTREL_BENCH_CATALOGUE_DIR (default: the system's temporary folder) and are
// removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/migrations.hpp"
#include "data_collection/keyword_sync.hpp"
#include "gen/keyword_catalogue.hpp"
#include "main/database.hpp"
#include "main/router.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"
#include "support/fake_web_service.hpp"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The folder of this run's files, removed when the program ends.
struct BenchDir {
  fs::path path;
  BenchDir() {
    const char* env = std::getenv("OSTREL_BENCH_CATALOGUE_DIR");
    path = (env ? fs::path(env) : fs::temp_directory_path()) / "ostrel-bench-catalogue";
    fs::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& bench_dir() {
  static const BenchDir dir;
  return dir.path;
}

void remove_database(const fs::path& dir) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dir / (std::string(app::kDatabaseFileName) + suffix));
}

class NullEvents : public shell::EventSink {
 public:
  void emit(const std::string&, const nlohmann::json&) override {}
};

shell::AppHandle handle_for(sqlite::Connection conn) {
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->managed.manage(std::make_shared<AppState>(std::move(conn)));
  ctx->events = std::make_shared<NullEvents>();
  return shell::AppHandle(ctx);
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Every run's figure of each goal, by the goal's line, for the verdicts printed at the end: the
// median of the runs against the limit.
struct GoalFigures {
  double limit_ms = 0;
  std::vector<double> runs;
};
std::map<std::string, GoalFigures> goal_figures;

void note_figure(const std::string& what, double limit_ms, double figure_ms) {
  auto& g = goal_figures[what];
  g.limit_ms = limit_ms;
  g.runs.push_back(figure_ms);
}

void print_verdicts() {
  for (auto& [what, g] : goal_figures) {
    std::sort(g.runs.begin(), g.runs.end());
    const double median = g.runs[g.runs.size() / 2];
    std::printf("%s: median of %zu runs %.1f ms, goal < %.0f ms %s\n", what.c_str(), g.runs.size(), median, g.limit_ms,
                median < g.limit_ms ? "[met]" : "[MISSED]");
  }
}

// Takes the database lock every millisecond and keeps the longest wait for it.
class LockProbe {
 public:
  explicit LockProbe(AppState& state)
      : thread_([this, &state] {
          while (!stop_.load()) {
            auto t0 = Clock::now();
            auto db = state.db.lock();
            double waited = ms_since(t0);
            db.unlock();
            if (waited > longest_ms_) longest_ms_ = waited;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  double stop() {
    stop_.store(true);
    thread_.join();
    return longest_ms_;
  }

 private:
  std::atomic<bool> stop_{false};
  double longest_ms_ = 0;
  std::thread thread_;
};

void catalogue_intake(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string body = bench::catalogue_body(bench::made_up_catalogue(n));
  testing::FakeWebService service;
  service.answer("GET /keywords.json", {200, body});
  service.answer("POST /keywords/submit", {200, ""});
  fs::path dir = bench_dir() / "intake";
  fs::create_directories(dir);
  double longest_wait = 0, passes = 0, added = 0;
  for (auto _ : state) {
    remove_database(dir);
    auto app = handle_for(app::open_database(dir));
    matcher::generate_matcher(app.state<AppState>());
    LockProbe probe(app.state<AppState>());
    auto t0 = Clock::now();
    int total = 0, runs = 0;
    for (;;) {
      auto http = data_collection::make_curl_client();
      auto out = data_collection::keywords_pass(app, *http, service.base_url());
      ++runs;
      total += out.keywords_added;
      if (out.keywords_added == 0) break;
    }
    state.SetIterationTime(ms_since(t0) / 1000.0);
    const double waited = probe.stop();
    longest_wait = std::max(longest_wait, waited);
    note_figure("catalogue intake of " + std::to_string(n) + " keywords, longest wait for the database", 100, waited);
    passes = runs;
    added = total;
  }
  remove_database(dir);
  state.counters["longest_db_wait_ms"] = longest_wait;
  state.counters["passes"] = passes;
  state.counters["keywords_added"] = added;
  state.counters["catalogue_MB"] = static_cast<double>(body.size()) / 1e6;
  state.SetLabel("goal: longest_db_wait_ms <= 100");
}

// The database of the start-up and edit benchmarks: the seed catalogue plus `n` keywords.
fs::path stored_catalogue(size_t n) {
  static std::map<size_t, fs::path> made;
  if (auto it = made.find(n); it != made.end()) return it->second;
  fs::path dir = bench_dir() / ("stored-" + std::to_string(n));
  fs::create_directories(dir);
  remove_database(dir);
  auto conn = sqlite::Connection::open((dir / app::kDatabaseFileName).string());
  migrations::bring_to_latest(conn);
  bench::store_catalogue(conn, bench::made_up_catalogue(n));
  conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  made.emplace(n, dir);
  return dir;
}

void start_up(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  fs::path dir = stored_catalogue(n);
  size_t keys = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto app = handle_for(app::open_database(dir));
    matcher::generate_matcher(app.state<AppState>());
    const double ms = ms_since(t0);
    state.SetIterationTime(ms / 1000.0);
    if (n >= 100'000) note_figure("start-up with " + std::to_string(n) + " keywords", 2000, ms);
    keys = app.state<AppState>().keyword_map.read()->size();
  }
  state.counters["matcher_keys"] = static_cast<double>(keys);
  state.SetLabel(n >= 100'000 ? "goal: < 2000 ms" : "goal: (none at this size)");
}

void route(const shell::AppHandle& app, const std::string& command, nlohmann::json args) {
  std::promise<shell::Reply> answer;
  route_command(app, command, std::move(args), [&](shell::Reply r) { answer.set_value(std::move(r)); });
  auto reply = answer.get_future().get();
  if (!reply.ok) throw std::runtime_error(command + ": " + reply.value.dump());
}

void edit(benchmark::State& state, const char* command) {
  const auto n = static_cast<size_t>(state.range(0));
  static std::map<size_t, shell::AppHandle> apps;
  if (!apps.contains(n)) {
    apps.emplace(n, handle_for(app::open_database(stored_catalogue(n))));
    matcher::generate_matcher(apps.at(n).state<AppState>());
  }
  const shell::AppHandle& app = apps.at(n);
  int64_t id = 0;
  {
    auto db = app.state<AppState>().db.lock();
    auto st = db->prepare("SELECT max(id) FROM keywords");
    st.step();
    id = st.column_int64(0);
  }
  bool disabled = false;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (std::string(command) == "disable_keyword") {
      route(app, command, {{"keywordId", id}});
    } else {
      // Alternately disables and enables the keyword, so every call changes it.
      disabled = !disabled;
      nlohmann::json record = {{"id", id},
                               {"keyword", "bench edited keyword"},
                               {"checkInTitle", true},
                               {"checkInUrl", false},
                               {"checkInExecutableName", false},
                               {"isProductive", nullptr},
                               {"isDisabled", disabled}};
      route(app, command, {{"keywords", nlohmann::json::array({record})}});
    }
    const double ms = ms_since(t0);
    state.SetIterationTime(ms / 1000.0);
    note_figure(std::string(command) + " with " + std::to_string(n) + " keywords", n >= 100'000 ? 1000 : 100, ms);
  }
  state.SetLabel(n >= 100'000 ? "goal: < 1000 ms" : "goal: < 100 ms");
}

// Every figure here is one timed run at the two catalogue sizes the goals name.
void at_catalogue_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(20'000)->Arg(100'000)->Iterations(1)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
      benchmark::kMillisecond);
}

BENCHMARK(catalogue_intake)->Apply(at_catalogue_sizes)->Repetitions(3);
BENCHMARK(start_up)->Apply(at_catalogue_sizes)->Repetitions(5);
BENCHMARK_CAPTURE(edit, disable_keyword, "disable_keyword")->Apply(at_catalogue_sizes)->Repetitions(5);
BENCHMARK_CAPTURE(edit, update_keywords, "update_keywords")->Apply(at_catalogue_sizes)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_verdicts();
  return 0;
}
