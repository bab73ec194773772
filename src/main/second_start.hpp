#pragma once
// A later start on a data directory that a running instance holds asks that instance over its
// socket instead of starting a second one: the window program shows its window again (the only
// way back to it on a desktop without a tray), a headless instance says where it listens, and
// asked for a sign-in address, a headless instance makes a fresh one-time address.
#include <filesystem>
#include <ostream>
#include <string_view>

#include "main/instance_socket.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::shell {
class HeadlessFrontend;
}

namespace ostrel::app {

inline constexpr std::string_view kOpenRequest = "open";
inline constexpr std::string_view kSignInLinkRequest = "sign-in-link";

// The running instance's answers; `headless` is its headless front-end, null for the window
// program. Runs on the socket's thread: window work is queued for the main thread.
InstanceRequestHandler second_start_answers(shell::AppHandle app, shell::HeadlessFrontend* headless);

// The later start's side: sends `request` to the instance holding `data_dir` and prints its
// answer line on `out`. Throws std::runtime_error with the reason when the instance refuses, does
// not answer or does not run.
void hand_over(const std::filesystem::path& data_dir, std::string_view request, std::ostream& out);

}  // namespace ostrel::app
