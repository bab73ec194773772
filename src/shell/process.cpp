#include "shell/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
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
    // The end of the terminal session that started us is an orderly end too, unless we were
    // started to outlive it (hangups ignored, as `nohup` does).
    struct sigaction hup {};
    if (::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN) ::sigaction(SIGHUP, &sa, nullptr);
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
  // The opener may wait for the browser it starts, for as long as the browser runs. Its end is
  // awaited on a thread of its own; the call waits only a moment for it, to report a quick failure
  // (no handler for the address), and otherwise answers while the opener goes on.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> status;
  };
  auto outcome = std::make_shared<Outcome>();
  std::thread([pid, outcome] {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    std::lock_guard lock(outcome->mutex);
    outcome->status = r < 0 ? -1 : status;
    outcome->ended.notify_all();
  }).detach();
  std::unique_lock lock(outcome->mutex);
  if (!outcome->ended.wait_for(lock, kOpenerReportWait, [&] { return outcome->status.has_value(); })) return;
  int status = *outcome->status;
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Error("xdg-open could not open " + url);
}

}  // namespace ostrel::shell
