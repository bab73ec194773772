// Static files from the headless bridge, as a logged-in browser fetches them: the real binary
// (`ostrel --headless` from the build directory above this program, or OSTREL_BENCH_BINARY) in a temporary data
// directory, every file of the built interface requested with "Accept-Encoding: gzip, deflate, br"
// and the session cookie.
//
//   one by one   each file in turn over one kept-alive connection, 5 rounds: median and slowest
//                request, and the median of the largest script
//   all at once  every file at the same moment, one new connection each, 5 rounds: median wall
//                time of a burst and median request within it
//
// Goal: ≤ 2 ms a file.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 2.0;
constexpr int kRounds = 5;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Instance {
  fs::path dir;
  pid_t pid = -1;
  int port = 0;
  std::string code;

  explicit Instance(const std::string& binary) {
    dir = fs::temp_directory_path() / ("ostrel-bench-static-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (kv.rfind("DISPLAY=", 0) != 0 && kv.rfind("WAYLAND_DISPLAY=", 0) != 0) env.push_back(kv);
    }
    // Every outside service points at a closed loopback port.
    for (std::string kv : {"OSTREL_DATA_DIR=" + dir.string(), "XDG_RUNTIME_DIR=" + dir.string(),
                           std::string("OSTREL_WEB_SERVICE_URL=http://127.0.0.1:9"),
                           std::string("OSTREL_RELEASE_ENDPOINT=http://127.0.0.1:9/latest.json")}) {
      env.push_back(kv);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = binary, arg1 = "--headless";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv, envp.data()) != 0)
      throw std::runtime_error("cannot start " + binary);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    static const std::regex re(R"(listening on http://127\.0\.0\.1:(\d+)/\?code=([0-9a-f]+))");
    std::smatch m;
    char buf[512];
    while (!std::regex_search(text, m, re)) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("the binary ended before it listened");
      text.append(buf, static_cast<size_t>(n));
    }
    port = std::stoi(m[1]);
    code = m[2];
    // The pipe stays open (and unread) for the rest of the run: the binary prints little more.
  }
  ~Instance() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int st;
      ::waitpid(pid, &st, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

httplib::Headers browser_headers(const std::string& cookie) {
  return {{"Accept-Encoding", "gzip, deflate, br"}, {"Cookie", cookie}};
}

// One GET; the milliseconds it took, or a negative figure when it failed.
double fetch(httplib::Client& c, const std::string& path, const httplib::Headers& h) {
  auto t = Clock::now();
  auto r = c.Get(path.c_str(), h);
  double ms = ms_since(t);
  return r && r->status == 200 ? ms : -1;
}

void print(const char* what, double figure_ms, double goal_ms, const std::string& goal) {
  std::printf("  %-44s %9.2f ms   goal %s %s\n", what, figure_ms, goal.c_str(),
              figure_ms <= goal_ms ? "[met]" : "[MISSED]");
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = std::getenv("OSTREL_BENCH_BINARY")
                           ? std::getenv("OSTREL_BENCH_BINARY")
                           : (fs::path(argv[0]).parent_path().parent_path() / "ostrel").string();
  fs::path ui = std::getenv("OSTREL_BENCH_UI_BUILD") ? std::getenv("OSTREL_BENCH_UI_BUILD") : OSTREL_UI_BUILD_DIR;
  (void)argc;
  std::vector<std::string> paths;
  std::string largest_script;
  uintmax_t largest = 0;
  for (auto& e : fs::recursive_directory_iterator(ui)) {
    if (!e.is_regular_file()) continue;
    std::string p = "/" + fs::relative(e.path(), ui).generic_string();
    paths.push_back(p);
    if (e.path().extension() == ".js" && e.file_size() > largest) largest = e.file_size(), largest_script = p;
  }
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    std::cerr << "no built interface in " << ui << "\n";
    return 1;
  }

  Instance app(binary);
  httplib::Client login("127.0.0.1", app.port);
  auto r = login.Get(("/?code=" + app.code).c_str());
  if (!r || r->status != 200) {
    std::cerr << "the one-time code was refused\n";
    return 1;
  }
  std::string cookie = r->get_header_value("Set-Cookie");
  cookie = cookie.substr(0, cookie.find(';'));
  auto headers = browser_headers(cookie);

  // Every file must come back as it is in the build: a binary that embeds another build's interface
  // answers a name it lacks with the entry page (200), which would time the wrong file.
  {
    httplib::Client check("127.0.0.1", app.port);
    check.set_decompress(true);
    for (auto& p : paths) {
      std::ifstream in(ui / p.substr(1), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto got = check.Get(p.c_str(), {{"Cookie", cookie}});
      if (!got || got->status != 200 || got->body != bytes) {
        std::cerr << binary << " does not serve " << p << " as built in " << ui
                  << " (does it embed another build of the interface?)\n";
        return 1;
      }
    }
  }

  std::vector<double> each, script;
  int failed = 0;
  httplib::Client c("127.0.0.1", app.port);
  c.set_keep_alive(true);
  c.set_decompress(false);
  for (int round = 0; round < kRounds; ++round) {
    for (auto& p : paths) {
      double ms = fetch(c, p, headers);
      if (ms < 0) ++failed;
      else (p == largest_script ? script : each).push_back(ms);
    }
  }
  std::vector<double> bursts, in_burst;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<double> times(paths.size(), -1);
    std::vector<std::thread> threads;
    auto t = Clock::now();
    for (size_t k = 0; k < paths.size(); ++k) {
      threads.emplace_back([&, k] {
        httplib::Client one("127.0.0.1", app.port);
        one.set_decompress(false);
        times[k] = fetch(one, paths[k], headers);
      });
    }
    for (auto& th : threads) th.join();
    bursts.push_back(ms_since(t));
    for (double ms : times) {
      if (ms < 0) ++failed;
      else in_burst.push_back(ms);
    }
  }

  std::vector<double> all = each;
  all.insert(all.end(), script.begin(), script.end());
  std::printf("static files from the headless bridge: %zu files, %d rounds%s\n", paths.size(), kRounds,
              failed ? (", " + std::to_string(failed) + " requests FAILED").c_str() : "");
  std::string each_goal = "<= " + std::to_string(kGoalMs).substr(0, 3) + " ms";
  print("one by one, median request", median(all), kGoalMs, each_goal);
  print("one by one, slowest request", *std::max_element(all.begin(), all.end()), kGoalMs, each_goal);
  print(("largest script " + largest_script.substr(largest_script.rfind('/') + 1) + ", median").c_str(), median(script),
        kGoalMs, each_goal);
  print("all at once, median request", median(in_burst), kGoalMs, each_goal);
  const double burst_goal = kGoalMs * static_cast<double>(paths.size());
  print(("all at once, median burst of " + std::to_string(paths.size())).c_str(), median(bursts), burst_goal,
        "<= " + std::to_string(static_cast<int>(burst_goal)) + " ms (2 ms a file)");
  return failed ? 1 : 0;
}
