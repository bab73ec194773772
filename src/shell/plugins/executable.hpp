#pragma once
// The installed executable and the arguments this instance was started with, both saved when the
// plugins are set up: after a self-update has replaced the file, "/proc/self/exe" names the old,
// deleted one, and a relaunch must start the new file under the installed path.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::shell::plugins {

// OSTREL_EXECUTABLE when set (tests point it at a copy), else this process's own executable.
// Saved by the first call; later calls return the saved path.
std::filesystem::path installed_executable();
// This process's arguments, without the program name. Saved by the first call.
std::vector<std::string> launch_arguments();

// Starts `exe` with `args` and the relaunch marker set in its environment, so the new instance
// waits for this one's single-instance lock. The child inherits no descriptor beyond the three
// standard ones (not the lock, not a listening socket). Returns its process id; throws `Error`.
pid_t spawn_instance(const std::filesystem::path& exe, const std::vector<std::string>& args);

}  // namespace ostrel::shell::plugins
