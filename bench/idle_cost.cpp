// Idle cost of the running program: the CPU time and the wake-ups (voluntary and involuntary
// context switches, summed over every thread) of the program and the processes it started, over
// a quiet stretch after start-up, with nothing asking anything of it.
//
//   bench_idle_cost [--seconds N] [--runs N] [--binary PATH] [--database FILE] [MODE...]
//
// --database starts the window modes on a copy of FILE (a data folder's database, such as the
// generated year of the read-commands benchmark) instead of an empty one.
//
// Modes (none given: every mode):
//   headless      --headless without a display: no desktop backend runs
//   headless-x11  --headless on an Xvfb of its own whose "window manager" (this program) reports
//                 one active window, so the X11 backend and the window observer run
//   headless-sync --headless without a display, its keyword web service a fake on 127.0.0.1 that
//                 answers (elsewhere the service is a closed port, and sync backs off to 5 min)
//   window-*      the window program on an Xvfb of its own, this program playing the window
//                 manager and two other programs between which it records a few spans first, so
//                 the dashboard shows uncategorized activity:
//     window-focused        the window shown and focused (its uncategorized dot pings)
//     window-shown          the window shown, another program focused
//     window-focus-changes  the window shown, the focus changing between the others every 2 s
//     window-closed         the window closed to the tray
// A mode is a name, a line of text, a function that starts what is measured and its goals; add
// one to kModes. Figures: CPU from /proc/PID/stat (utime + stime), wake-ups from
// /proc/PID/task/*/status, memory as the proportional set size (Pss of /proc/PID/smaps_rollup),
// all summed over the program and the processes it started (the web view's); "core" is the
// program's own process. The median of the runs is printed beside the goal; the memory is sampled
// every 5 s of each stretch, and the median and the largest of all samples are printed, with each
// run's and, for the last sample, each process's share of anonymous memory and of files. A
// process's proportional share of a library's pages depends on how many other processes map them
// at that moment (on a shared machine, other programs' web views): the window-closed stretch
// starts once the view's processes have ended and the program has handed back what they left.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.hpp"
#include "e2e/running_instance.hpp"
#include "main/database.hpp"
#include "support/fake_web_service.hpp"
#include "support/x_server.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Options {
  int seconds = 60;
  int runs = 1;
  std::string binary = e2e::binary();
  std::string database;  // copied into the data folder of the window modes, when given
  std::vector<std::string> modes;
};

// --- What /proc says ---------------------------------------------------------------------------

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The parent of `pid`, or 0.
pid_t parent_of(pid_t pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  char state;
  pid_t ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// `root` and every process below it.
std::set<pid_t> process_tree(pid_t root) {
  std::set<pid_t> tree{root};
  std::map<pid_t, pid_t> parents;
  for (auto& e : fs::directory_iterator("/proc")) {
    pid_t pid = std::atoi(e.path().filename().c_str());
    if (pid > 0) parents[pid] = parent_of(pid);
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : parents)
      if (tree.count(ppid) && tree.insert(pid).second) grew = true;
  }
  return tree;
}

struct ThreadCount {
  std::string name;
  long long switches = 0;
  long long cpu_ticks = 0;
};

struct Sample {
  long long cpu_ticks = 0;                     // utime + stime of every process
  long long core_ticks = 0;                    // of the program's own process
  std::map<std::string, ThreadCount> threads;  // by "pid/tid"
};

// utime + stime of a process (/proc/PID) or of one of its threads (/proc/PID/task/TID).
long long cpu_ticks_of(const fs::path& proc) {
  std::string stat = read_text(proc / "stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields 3..13 come first; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 13; ++i) rest >> field;
  rest >> utime >> stime;
  return utime + stime;
}

long long switches_of(const fs::path& status) {
  std::istringstream in(read_text(status));
  long long total = 0;
  for (std::string line; std::getline(in, line);) {
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"})
      if (line.rfind(key, 0) == 0) total += std::atoll(line.c_str() + std::strlen(key));
  }
  return total;
}

// Proportional set size of one process, in kB: all of it, and the parts that are anonymous
// memory (heap, stacks, private copies of library pages) and pages of files.
struct ProcessPss {
  std::string name;
  long long total_kb = 0, anon_kb = 0, file_kb = 0;
};

std::vector<ProcessPss> tree_pss(pid_t root) {
  std::vector<ProcessPss> found;
  for (pid_t pid : process_tree(root)) {
    fs::path proc = "/proc/" + std::to_string(pid);
    ProcessPss p;
    p.name = read_text(proc / "comm");
    if (!p.name.empty() && p.name.back() == '\n') p.name.pop_back();
    std::istringstream in(read_text(proc / "smaps_rollup"));
    for (std::string line; std::getline(in, line);) {
      for (auto [key, into] : {std::pair{"Pss:", &p.total_kb}, {"Pss_Anon:", &p.anon_kb}, {"Pss_File:", &p.file_kb}})
        if (line.rfind(key, 0) == 0) *into = std::atoll(line.c_str() + std::strlen(key));
    }
    if (p.total_kb > 0) found.push_back(p);
  }
  return found;
}

double total_mb(const std::vector<ProcessPss>& tree) {
  long long kb = 0;
  for (auto& p : tree) kb += p.total_kb;
  return static_cast<double>(kb) / 1024.0;
}

Sample sample(pid_t root) {
  Sample s;
  s.core_ticks = cpu_ticks_of("/proc/" + std::to_string(root));
  for (pid_t pid : process_tree(root)) {
    s.cpu_ticks += cpu_ticks_of("/proc/" + std::to_string(pid));
    fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (auto& t : fs::directory_iterator(tasks, ec)) {
      std::string comm = read_text(t.path() / "comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      s.threads[std::to_string(pid) + "/" + t.path().filename().string()] = {comm, switches_of(t.path() / "status"),
                                                                             cpu_ticks_of(t.path())};
    }
  }
  return s;
}

// --- What is measured --------------------------------------------------------------------------

// What a mode started; it ends what it started when destroyed.
struct Running {
  std::unique_ptr<x11_test::Xvfb> xvfb;
  std::unique_ptr<x11_test::XClient> window_manager;
  std::unique_ptr<ostrel::testing::FakeWebService> web_service;
  std::unique_ptr<e2e::DataDir> data;  // its outside services point at a closed loopback port
  std::unique_ptr<e2e::Child> program;
  // Called every 2 s while the stretch is measured, when set.
  std::function<void()> every_two_seconds;
  std::vector<Window> others;  // the other programs' windows
};

std::unique_ptr<e2e::Child> start_headless(const Options& o, const e2e::DataDir& data,
                                           std::map<std::string, std::string> extra = {}) {
  auto env = data.env();
  for (auto& [k, v] : extra) env[k] = v;
  auto child = std::make_unique<e2e::Child>(std::vector<std::string>{"--headless"}, env, o.binary);
  if (child->read_line_starting("Ostrel is listening on ", 30s).empty())
    throw std::runtime_error("the program did not start: " + child->err());
  return child;
}

// Input on `display`, as a user's hand on the mouse gives: the program holds back the spans that
// close while nobody has touched anything.
void touch(const std::string& display) {
  std::string command = "DISPLAY=" + display + " xdotool mousemove_relative -- 1 0 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool did not move the pointer");
}

// The window program on an Xvfb of its own, after a few spans of two other programs (none
// categorized); the dashboard in front and focused, or, when `focused` is false, behind another
// program that has the focus.
Running start_window(const Options& o, bool focused) {
  Running r;
  r.xvfb = std::make_unique<x11_test::Xvfb>("1600x1200x24");
  if (!r.xvfb->ok()) throw std::runtime_error("Xvfb did not start");
  r.window_manager = std::make_unique<x11_test::XClient>(r.xvfb->name());
  auto& wm = *r.window_manager;
  wm.set_supported(true);
  auto activate = [&wm, display = r.xvfb->name()](Window w) {
    touch(display);
    wm.activate(w);
    wm.focus(w);
  };
  r.others = {wm.create("editor", "editor", std::nullopt, "notes.txt - Editor"),
              wm.create("terminal", "terminal", std::nullopt, "~/src - Terminal")};
  activate(r.others[0]);
  r.data = std::make_unique<e2e::DataDir>();
  // The one-time support dialog was answered, as on a machine in use.
  std::ofstream(r.data->path / ".settings") << R"({"donationPopupCompleted":true})";
  if (!o.database.empty()) fs::copy_file(o.database, r.data->path / ostrel::app::kDatabaseFileName);
  auto env = r.data->env();
  env["DISPLAY"] = r.xvfb->name();
  env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
  env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
  env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
  r.program = std::make_unique<e2e::Child>(std::vector<std::string>{}, env, o.binary);
  std::optional<Window> ours;
  for (int i = 0; i < 600 && !(ours = wm.find_titled("Ostrel")); ++i) std::this_thread::sleep_for(100ms);
  if (!ours) throw std::runtime_error("the window did not appear: " + r.program->err());
  for (Window w : {r.others[1], r.others[0], r.others[1], r.others[0]}) {
    std::this_thread::sleep_for(1500ms);
    activate(w);
  }
  std::this_thread::sleep_for(1500ms);
  activate(focused ? *ours : r.others[1]);
  std::this_thread::sleep_for(5s);  // the interface loads
  return r;
}

struct Mode {
  const char* name;
  const char* what;
  std::function<Running(const Options&)> start;
  const char* cpu_goal = "<= 0.05";
  const char* wakeup_goal = "<= 1";
  const char* pss_goal = "-";
};

const std::vector<Mode> kModes = {
    // Without a display only the keyword sync wakes the program: its attempts at the closed port
    // back off from 1 s, doubling, so the measured minute holds a few of them (each one wake-up).
    {"headless", "headless, no display",
     [](const Options& o) {
       Running r;
       r.data = std::make_unique<e2e::DataDir>();
       r.program = start_headless(o, *r.data);
       return r;
     },
     "<= 0.05", "<= 1"},
    // Headless's cost and the idle check, which reads the idle time every 5 s: each check wakes
    // the program twice (its pause ends, the X server answers the query), 0.4 wake-ups/s, each
    // about 1 ms of CPU on a loaded machine: headless's 0.05 % and 0.05 % for the check.
    {"headless-x11", "headless, X11 backend on Xvfb, one active window",
     [](const Options& o) {
       Running r;
       r.xvfb = std::make_unique<x11_test::Xvfb>();
       if (!r.xvfb->ok()) throw std::runtime_error("Xvfb did not start");
       r.window_manager = std::make_unique<x11_test::XClient>(r.xvfb->name());
       r.window_manager->set_supported(true);
       Window w = r.window_manager->create("editor", "Editor", ::getpid(), "notes.txt - Editor");
       r.window_manager->activate(w);
       r.data = std::make_unique<e2e::DataDir>();
       r.program = start_headless(o, *r.data, {{"DISPLAY", r.xvfb->name()}});
       return r;
     },
     "<= 0.1", "<= 1"},
    // The sync pass runs once a second and downloads the catalogue each time (over the connection
    // the passes share): each pass wakes the program twice (its pause ends, the answer comes) and
    // reads the database, about 2 ms of CPU on a loaded machine. Goals: headless's 1 wake-up/s and
    // 0.05 %, and the pass's 2 wake-ups/s and 0.2 %.
    {"headless-sync", "headless, no display, keyword service answering",
     [](const Options& o) {
       Running r;
       r.web_service = std::make_unique<ostrel::testing::FakeWebService>();
       r.web_service->answer("GET /keywords.json", {200, "{}"});
       r.web_service->answer("POST /keywords/submit", {200, "{}"});
       r.data = std::make_unique<e2e::DataDir>();
       r.program = start_headless(o, *r.data, {{"OSTREL_WEB_SERVICE_URL", r.web_service->base_url()}});
       return r;
     },
     "<= 0.25", "<= 3"},
    {"window-focused", "window shown and focused, uncategorized activity",
     [](const Options& o) { return start_window(o, true); }, "<= 1", "-"},
    {"window-shown", "window shown, another program focused", [](const Options& o) { return start_window(o, false); },
     "<= 1", "-"},
    {"window-focus-changes", "window shown, the focus changes every 2 s",
     [](const Options& o) {
       Running r = start_window(o, false);
       auto* wm = r.window_manager.get();
       r.every_two_seconds = [wm, display = r.xvfb->name(), others = r.others, next = size_t{0}]() mutable {
         Window w = others[next++ % others.size()];
         touch(display);
         wm->activate(w);
         wm->focus(w);
       };
       return r;
     },
     "<= 5", "-"},
    // Closed, the program keeps the page, hidden, so that the next "Open Dashboard" shows it at
    // once (bench_open_dashboard, goal 600 ms): its web process and the engine's network process
    // stay. The hidden page's process holds its document, its script's heap and the engine code it
    // ran, about 125 MB (some 50 MB of it anonymous, the rest code pages the kernel can drop), where
    // no page at all would leave about 33 MB in all; it wakes a few times a minute (the engine's
    // own timers), about 0.05 % and 0.5 wake-ups/s beside the program's.
    {"window-closed", "window closed to the tray",
     [](const Options& o) {
       Running r = start_window(o, true);
       auto& wm = *r.window_manager;
       if (auto ours = wm.find_titled("Ostrel")) wm.request_close(*ours);
       auto deadline = std::chrono::steady_clock::now() + 30s;
       while (wm.find_titled("Ostrel") && std::chrono::steady_clock::now() < deadline)
         std::this_thread::sleep_for(200ms);
       if (wm.find_titled("Ostrel")) throw std::runtime_error("the window did not close");
       // 5 s after the window closed, the program hands back what showing it left.
       std::this_thread::sleep_for(10s);
       return r;
     },
     "<= 0.25", "<= 1.5", "<= 200"},
};

struct Figures {
  double cpu_percent = 0;
  double core_cpu_percent = 0;
  std::vector<double> pss_mb;          // every sample, in the order taken
  std::vector<ProcessPss> by_process;  // at the last sample
  double wakeups_per_second = 0;
  struct Thread {
    std::string name;  // "comm[pid/tid]"
    double wakeups_per_second = 0;
    double cpu_ms = 0;
  };
  std::vector<Thread> by_thread;
};

// How often the memory is sampled during the stretch.
constexpr int kPssEverySeconds = 5;

Figures measure(const Mode& mode, const Options& o) {
  Running r = mode.start(o);
  std::this_thread::sleep_for(5s);  // start-up work (first sync attempt, first idle read) settles
  pid_t pid = r.program->pid();
  Sample before = sample(pid);
  auto t0 = std::chrono::steady_clock::now();
  Figures f;
  // Each second of the stretch: the focus moves every 2 s where the mode moves it, and the memory
  // is sampled every few seconds (the reading costs the program no CPU time), the last at the end.
  for (int second = 0; second < o.seconds; ++second) {
    if (r.every_two_seconds && second % 2 == 0) r.every_two_seconds();
    std::this_thread::sleep_until(t0 + std::chrono::seconds(second + 1));
    if ((second + 1) % kPssEverySeconds == 0 || second + 1 == o.seconds) {
      f.by_process = tree_pss(pid);
      f.pss_mb.push_back(total_mb(f.by_process));
    }
  }
  Sample after = sample(pid);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
  f.cpu_percent = 100.0 * static_cast<double>(after.cpu_ticks - before.cpu_ticks) / ticks_per_second / elapsed;
  f.core_cpu_percent = 100.0 * static_cast<double>(after.core_ticks - before.core_ticks) / ticks_per_second / elapsed;
  long long total = 0;
  for (auto& [id, t] : after.threads) {
    auto it = before.threads.find(id);
    bool known = it != before.threads.end();
    long long d = t.switches - (known ? it->second.switches : 0);
    long long ticks = t.cpu_ticks - (known ? it->second.cpu_ticks : 0);
    total += d;
    if (d > 0 || ticks > 0)
      f.by_thread.push_back({t.name + "[" + id + "]", static_cast<double>(d) / elapsed,
                             1000.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK))});
  }
  f.wakeups_per_second = static_cast<double>(total) / elapsed;
  std::sort(f.by_thread.begin(), f.by_thread.end(),
            [](auto& a, auto& b) { return a.wakeups_per_second > b.wakeups_per_second; });
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Whether a figure keeps to a goal written as "<= N" ("-": none).
bool within(double figure, const char* goal) {
  return std::strncmp(goal, "<= ", 3) != 0 || figure <= std::atof(goal + 3);
}

int usage() {
  std::cerr << "usage: bench_idle_cost [--seconds N] [--runs N] [--binary PATH] [--database FILE] [MODE...]\nmodes:";
  for (auto& m : kModes) std::cerr << " " << m.name;
  std::cerr << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so nothing buffered is copied into the processes this program starts.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--seconds") o.seconds = std::atoi(value().c_str());
    else if (a == "--runs") o.runs = std::atoi(value().c_str());
    else if (a == "--binary") o.binary = value();
    else if (a == "--database") o.database = value();
    else if (a.rfind("--benchmark", 0) == 0) continue;  // options meant for the other benchmarks
    else if (a.rfind("--", 0) == 0) return usage();
    else o.modes.push_back(a);
  }
  if (o.seconds <= 0 || o.runs <= 0) return usage();
  std::vector<const Mode*> chosen;
  for (auto& m : kModes)
    if (o.modes.empty() || std::find(o.modes.begin(), o.modes.end(), m.name) != o.modes.end()) chosen.push_back(&m);
  if (chosen.size() < std::max<size_t>(o.modes.size(), 1)) return usage();

  std::printf("idle cost over %d s, median of %d run(s), %s\n", o.seconds, o.runs, o.binary.c_str());
  std::printf("%-20s %-50s %8s %8s %8s %11s %6s %8s %8s %7s\n", "mode", "what", "CPU %", "goal", "core %", "wake-ups/s",
              "goal", "PSS MB", "worst", "goal");
  for (const Mode* m : chosen) {
    std::vector<double> cpu, core, wakeups, pss;
    std::vector<Figures> runs;
    try {
      for (int run = 0; run < o.runs; ++run) {
        runs.push_back(measure(*m, o));
        cpu.push_back(runs.back().cpu_percent);
        core.push_back(runs.back().core_cpu_percent);
        wakeups.push_back(runs.back().wakeups_per_second);
        pss.insert(pss.end(), runs.back().pss_mb.begin(), runs.back().pss_mb.end());
      }
    } catch (const std::exception& e) {
      std::printf("%-20s not measured: %s [MISSED]\n", m->name, e.what());
      continue;
    }
    // The memory: the median and the largest of every sample of every run.
    // The memory's goal is for the largest sample.
    const double worst_pss = *std::max_element(pss.begin(), pss.end());
    const bool met = within(median(cpu), m->cpu_goal) && within(median(wakeups), m->wakeup_goal) &&
                     within(worst_pss, m->pss_goal);
    std::printf("%-20s %-50s %8.3f %8s %8.3f %11.2f %6s %8.1f %8.1f %7s %s\n", m->name, m->what, median(cpu),
                m->cpu_goal, median(core), median(wakeups), m->wakeup_goal, median(pss), worst_pss, m->pss_goal,
                met ? "[met]" : "[MISSED]");
    std::printf("  CPU %% by run (all / core):");
    for (auto& run : runs) std::printf(" %.3f/%.3f", run.cpu_percent, run.core_cpu_percent);
    std::printf("\n  PSS MB by run (median/worst of %zu samples, every %d s):", runs.front().pss_mb.size(),
                kPssEverySeconds);
    for (auto& run : runs) {
      std::printf(" %.1f/%.1f", median(run.pss_mb), *std::max_element(run.pss_mb.begin(), run.pss_mb.end()));
    }
    std::printf("\n  by process (last sample, MB of anonymous memory + of files):");
    for (auto& p : runs.back().by_process) {
      std::printf(" %s %.1f (%.1f + %.1f);", p.name.c_str(), static_cast<double>(p.total_kb) / 1024.0,
                  static_cast<double>(p.anon_kb) / 1024.0, static_cast<double>(p.file_kb) / 1024.0);
    }
    std::printf("\n  by thread (last run: wake-ups, CPU time):");
    for (auto& t : runs.back().by_thread)
      std::printf(" %s %.2f/s %.0f ms;", t.name.c_str(), t.wakeups_per_second, t.cpu_ms);
    std::printf("\n");
  }
  return 0;
}
