// The display of every test of this suite: one Xvfb on a free display, started before the first
// test and stopped after the last.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/x_server.hpp"

namespace {

// Starts Xvfb on a free display for the whole program and stops it at the end.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<x11_test::Xvfb>("1600x1200x24");
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    ::setenv("DISPLAY", server_->name().c_str(), 1);
    // No session bus in the test: the tray item must not try to start one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Software rendering, and no namespace sandbox for the web process inside a container.
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<x11_test::Xvfb> server_;
};

const auto* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace
