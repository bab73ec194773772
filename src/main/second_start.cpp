#include "main/second_start.hpp"

#include "main/handlers.hpp"
#include "main/single_instance.hpp"
#include "shell/headless/headless.hpp"
#include "shell/runtime.hpp"

namespace ostrel::app {
namespace {

// An instance that is starting binds its socket right after taking the lock; it answers once its
// start-up has run (a first start migrates the database and opens the window first).
constexpr std::chrono::seconds kConnectWait{5};
constexpr std::chrono::seconds kAnswerWait{30};

std::string running_for(const std::filesystem::path& dir) {
  return "Ostrel is already running for the data directory " + dir.string();
}

}  // namespace

InstanceRequestHandler second_start_answers(shell::AppHandle app, shell::HeadlessFrontend* headless) {
  return [app, headless](std::string_view request) -> InstanceAnswer {
    const auto& dir = app.data_dir();
    if (request == kOpenRequest) {
      if (headless) {
        return {true, running_for(dir) +
                          " and listening on http://127.0.0.1:" + std::to_string(headless->server()->port()) +
                          "/ (`ostrel --headless --sign-in-link` prints an address that signs a browser in)"};
      }
      app.runtime().frontend().post([app] { open_dashboard(app); });
      return {true, running_for(dir) + "; its window is shown"};
    }
    if (request == kSignInLinkRequest) {
      if (!headless) {
        return {false, running_for(dir) + " with its own window, not headless: there is no browser to sign in"};
      }
      return {true, "Ostrel is listening on " + headless->fresh_sign_in_address()};
    }
    return {false, "unknown request \"" + std::string(request) + "\""};
  };
}

void hand_over(const std::filesystem::path& data_dir, std::string_view request, std::ostream& out) {
  if (request == kSignInLinkRequest) {
    // Asked for a sign-in address with no instance there: nothing to wait for.
    bool running = false;
    try {
      InstanceLock::acquire(data_dir, std::chrono::milliseconds(0));
    } catch (const AlreadyRunning&) {
      running = true;
    }
    if (!running) throw std::runtime_error("Ostrel is not running for the data directory " + data_dir.string());
  }
  InstanceAnswer answer;
  try {
    answer = ask_instance(data_dir, request, kConnectWait, kAnswerWait);
  } catch (const InstanceUnreachable& e) {
    throw std::runtime_error(running_for(data_dir) + " and does not answer: " + e.what());
  }
  if (!answer.ok) throw std::runtime_error(answer.text);
  out << answer.text << std::endl;
}

}  // namespace ostrel::app
