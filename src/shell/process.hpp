#pragma once
// Process-level services of the shell: termination signals, the relaunch marker, the desktop opener.
#include <chrono>
#include <functional>
#include <string>

#include "shell/services.hpp"

namespace ostrel::shell {

// Set in the environment of a relaunched instance: it waits for the old one to let go.
inline constexpr const char* kRelaunchedEnv = "OSTREL_RELAUNCHED";
bool is_relaunched();

// Calls `on_first` (on a watcher thread) at the first SIGTERM, SIGINT or SIGHUP; a second one ends
// the process at once with status 1. Installed once per process.
void watch_termination_signals(std::function<void()> on_first);

// Opens URLs with `xdg-open`, passed as one argument (no shell). The call answers once the opener
// has ended or after kOpenerReportWait, whichever comes first: an opener that fails within that
// time fails the call; one still running (waiting for the browser) is reaped when it ends.
class XdgOpener : public Opener {
 public:
  void open_url(const std::string& url) override;
};
inline constexpr std::chrono::milliseconds kOpenerReportWait{500};

}  // namespace ostrel::shell
