#include "shell/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace ostrel::shell {
namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char b = 1;
  // Only async-signal-safe work here: the watcher thread does the rest.
  [[maybe_unused]] auto r = ::write(signal_pipe[1], &b, 1);
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

}  // namespace

bool is_relaunched() {
  const char* v = std::getenv(kRelaunchedEnv);
  return v && *v;
}

void watch_termination_signals(std::function<void()> on_first) {
  static std::once_flag once;
  std::call_once(once, [&] {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) throw Error(std::string("signal pipe: ") + std::strerror(errno));
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    std::thread([on_first = std::move(on_first)] {
      int seen = 0;
      char b;
      for (;;) {
        ssize_t n = ::read(signal_pipe[0], &b, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (++seen == 1) on_first();
        else ::_exit(1);
      }
    }).detach();
  });
}

void spawn_relaunch() {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) throw Error("relaunch: no arguments of this process");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, kRelaunchedEnv, std::strlen(kRelaunchedEnv)) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back(std::string(kRelaunchedEnv) + "=1");
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw Error(std::string("relaunch: ") + std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve("/proc/self/exe", argv.data(), envp.data());
    ::_exit(127);
  }
}

void XdgOpener::open_url(const std::string& url) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string prog = "xdg-open";
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw Error(std::string("could not start xdg-open: ") + std::strerror(rc));
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) throw Error(std::string("xdg-open: ") + std::strerror(errno));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Error("xdg-open could not open " + url);
}

}  // namespace ostrel::shell
