/*
 * Finds the executable to relaunch and the arguments this process was started with, and starts a
 * new instance of it. The first call of either accessor reads the environment and /proc once, and
 * later calls reuse that result. spawn_instance builds argv and the environment before calling
 * posix_spawn. The new instance gets the relaunch marker set to 1, no blocked signals, SIGPIPE at
 * its default, and only the three standard descriptors.
 */
#include "shell/plugins/executable.hpp"

#include <signal.h>
#include <spawn.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "shell/plugins/command_plugin.hpp"
#include "shell/process.hpp"

extern char** environ;

namespace ostrel::shell::plugins {
namespace {

struct Saved {
  std::filesystem::path exe;
  std::vector<std::string> args;
};

const Saved& saved() {
  // A function-local static is initialized once, even when several threads call it first. Later
  // changes to OSTREL_EXECUTABLE or to /proc have no effect.
  static const Saved s = [] {
    Saved r;
    if (auto env = env_text("OSTREL_EXECUTABLE")) {
      r.exe = *env;
    } else {
      std::error_code ec;
      // If the link cannot be read, ec is set and exe stays empty, so spawn_instance refuses to
      // start.
      r.exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    // Each argument in cmdline ends in a NUL: "ostrel\0--x\0" gives "ostrel" and "--x", and bytes
    // after the last NUL are dropped.
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] != '\0') continue;
      r.args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
    if (!r.args.empty()) r.args.erase(r.args.begin());  // the program name
    return r;
  }();
  return s;
}

}  // namespace

std::filesystem::path installed_executable() { return saved().exe; }
std::vector<std::string> launch_arguments() { return saved().args; }

pid_t spawn_instance(const std::filesystem::path& exe, const std::vector<std::string>& args) {
  if (exe.empty()) throw Error("relaunch: the installed executable is not known");
  // Everything is prepared before the fork: the child may only make async-signal-safe calls.
  std::string program = exe.string();
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into argv_text's strings, which stay alive and unchanged until
  // posix_spawn returns.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string marker = std::string(kRelaunchedEnv) + "=";
  std::vector<std::string> env_text;
  // Any marker that is already set is dropped, so the child sees it exactly once, with the value
  // "1".
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, marker.c_str(), marker.size()) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back(marker + "1");
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // posix_spawn rather than fork: no copy of a many-threaded process, and no code between the
  // two halves. Every descriptor above the standard three is closed in the child.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // The child starts with nothing blocked and SIGPIPE reset to default, whatever this process
  // ignores.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) throw Error("relaunch: cannot start " + program + ": " + std::strerror(rc));
  return pid;
}

}  // namespace ostrel::shell::plugins
