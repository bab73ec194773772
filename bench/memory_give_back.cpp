// Resident memory after the big operations on a year of heavy use (1,000,000 triggers, 800,000
// keyword links): whether the process gives back what an operation took once it is done.
//
// The year is generated in a child process (so that its own allocations do not count) into a
// database file set up as start-up sets up the live one, and the web service that takes the
// data collection's upload runs in another child on 127.0.0.1 (so that the bodies it receives do
// not count either). The program then starts on the file as start-up does (migrations, start-up
// indexes, matcher), reads its idle figure, and runs one after another: the data collection pass
// (everything collected and accepted), the re-matching of every stored trigger, and the deletion
// of all data. After each it prints VmRSS and RssAnon (the heap; VmRSS also counts pages of the
// database file that SQLite has mapped), beside the goal: back within 20 MB of the idle figure.
//
// The files live in OSTREL_BENCH_MEMORY_DIR (default: the system's temporary folder) and are
// removed at the end.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "base/local_time.hpp"
#include "base/migrations.hpp"
#include "data_collection/data_collection.hpp"
#include "gen/year_of_data.hpp"
#include "main/database.hpp"
#include "main/router.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

fs::path bench_dir() {
  const char* env = std::getenv("OSTREL_BENCH_MEMORY_DIR");
  fs::path d = (env ? fs::path(env) : fs::temp_directory_path()) / "ostrel-bench-memory";
  fs::create_directories(d);
  return d;
}

// kB of a line of /proc/self/status ("VmRSS", "RssAnon").
double status_mb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return -1;
}

class NullEvents : public shell::EventSink {
 public:
  void emit(const std::string&, const nlohmann::json&) override {}
};

void run_child(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    try {
      body();
      _exit(0);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(1);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child failed");
}

// A web service that accepts every upload and keeps nothing, in a child process.
struct UploadSink {
  pid_t pid = -1;
  int port = 0;
  UploadSink() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      httplib::Server server;
      server.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
      int p = server.bind_to_any_port("127.0.0.1");
      if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
      close(fds[1]);
      server.listen_after_bind();
      _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &port, sizeof port) != sizeof port) throw std::runtime_error("upload sink did not start");
    close(fds[0]);
  }
  ~UploadSink() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

void route(const shell::AppHandle& app, const std::string& command) {
  std::promise<shell::Reply> answer;
  route_command(app, command, nlohmann::json::object(), [&](shell::Reply r) { answer.set_value(std::move(r)); });
  auto reply = answer.get_future().get();
  if (!reply.ok) throw std::runtime_error(command + ": " + reply.value.dump());
}

double idle_rss = 0;

void report(const char* what, const std::string& detail = "") {
  double rss = status_mb("VmRSS"), anon = status_mb("RssAnon");
  double over = rss - idle_rss;
  std::printf("%-34s VmRSS %7.1f MB  RssAnon %7.1f MB  %+7.1f MB over idle  goal: <= +20 MB %s %s\n", what, rss, anon,
              over, idle_rss == 0 ? "" : (over <= 20 ? "[met]" : "[MISSED]"), detail.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  if (!std::getenv("TZ")) setenv("TZ", "Europe/Berlin", 1);
  tzset();
  fs::path dir = bench_dir();
  fs::path file = dir / app::kDatabaseFileName;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
  run_child([&] {
    auto conn = sqlite::Connection::open(file.string());
    migrations::bring_to_latest(conn);
    bench::generate_year_of_data(conn);
    conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  });
  UploadSink sink;

  auto state = std::make_shared<AppState>(app::open_database(dir));
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->managed.manage(state);
  ctx->events = std::make_shared<NullEvents>();
  shell::AppHandle app(ctx);
  matcher::generate_matcher(*state);
  route(app, "select_categories");
  report("idle (started on the year)");
  idle_rss = status_mb("VmRSS");

  state->data_collection_enabled = true;
  auto factory = data_collection::curl_client_factory();
  auto pass = data_collection::collection_pass(app, *factory, sink.base_url(), local_time::now_instant());
  report("after data collection", "(" + std::to_string(pass.rows_sent) + " rows accepted)");

  route(app, "match_past_triggers");
  report("after re-matching every trigger");

  route(app, "delete_all_data");
  report("after delete_all_data");

  std::printf("peak VmHWM %.1f MB\n", status_mb("VmHWM"));
  fs::remove_all(dir);
  return 0;
}
