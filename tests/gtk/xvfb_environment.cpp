// The display of every test of this suite: one Xvfb on a free display, started before the first
// test and stopped after the last.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/fake_desk.hpp"

namespace {

// Starts Xvfb on a free display for the whole program and stops it at the end.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string display;
    pid_ = ostrel::testing::start_xvfb(display);
    ASSERT_GT(pid_, 0) << "Xvfb did not start";
    ::setenv("DISPLAY", display.c_str(), 1);
    // No session bus in the test: the tray item must not try to start one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Software rendering, and no namespace sandbox for the web process inside a container.
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

const auto* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace
