// Notifications against a notification service of the test's own, on a private session bus.
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "plugin_fixture.hpp"
#include "support/notification_service.hpp"

using namespace plugins_test;
using ostrel::testing::NotificationService;

// The service object exists before the app but is started later, so the first query runs with the
// bus address set and nothing answering on it. An empty address means no bus daemon could be
// started, and the test is skipped.
TEST(NotificationPlugin, GrantedWhenTheServiceAnswersAndNotifyShows) {
  NotificationService service;
  if (service.address().empty()) GTEST_SKIP() << "no dbus-daemon";
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", service.address());
  PluginApp app;
  EXPECT_EQ(app.ok("plugin:notification|is_permission_granted"), false) << "no service on the bus yet";
  ASSERT_TRUE(service.start());
  EXPECT_EQ(app.ok("plugin:notification|is_permission_granted"), true);
  EXPECT_EQ(app.ok("plugin:notification|request_permission"), "granted");
  app.ok(
      "plugin:notification|notify",
      {{"options", {{"title", "Ostrel Update Available"}, {"body", "Hey, version 0.18.0 is available to install."}}}});
  // shown() lists each notification the service received as title and body, so exactly one notify
  // must arrive.
  EXPECT_EQ(service.shown(), (std::vector<std::pair<std::string, std::string>>{
                                 {"Ostrel Update Available", "Hey, version 0.18.0 is available to install."}}));
}
