#pragma once
// Process-level services of the shell: termination signals, relaunch, the desktop opener.
#include <functional>
#include <string>

#include "shell/services.hpp"

namespace ostrel::shell {

// Set in the environment of a relaunched instance: it waits for the old one to let go.
inline constexpr const char* kRelaunchedEnv = "OSTREL_RELAUNCHED";
bool is_relaunched();

// Calls `on_first` (on a watcher thread) at the first SIGTERM or SIGINT; a second one ends the
// process at once with status 1. Installed once per process.
void watch_termination_signals(std::function<void()> on_first);

// Starts this executable again with the same arguments and `kRelaunchedEnv` set. The child gets
// none of our descriptors (the single-instance lock, listening sockets). Throws `Error`.
void spawn_relaunch();

// Opens URLs with `xdg-open`, passed as one argument (no shell).
class XdgOpener : public Opener {
 public:
  void open_url(const std::string& url) override;
};

}  // namespace ostrel::shell
