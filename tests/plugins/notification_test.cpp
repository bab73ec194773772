// Notifications against a notification service of the test's own, on a private session bus.
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "plugin_fixture.hpp"
#include "support/private_bus.hpp"

using namespace plugins_test;

namespace {

const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
</interface></node>)";

// A dbus-daemon of the test's own and, on it, a notification service that records what it shows.
class NotificationService {
 public:
  NotificationService() : address_(bus_.address()) {}
  ~NotificationService() {
    if (loop_) {
      g_main_loop_quit(loop_);
      thread_.join();
    }
  }
  const std::string& address() const { return address_; }

  // Takes the service's name; returns once it is owned.
  bool start() {
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] { serve(); });
    return ready_.wait_for(lock, std::chrono::seconds(5), [this] { return state_ != 0; }) && state_ == 1;
  }
  std::vector<std::pair<std::string, std::string>> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve() {
    GMainContext* ctx = g_main_context_new();
    g_main_context_push_thread_default(ctx);
    loop_ = g_main_loop_new(ctx, FALSE);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&NotificationService::on_call, nullptr, nullptr, {}};
    bool ok = conn && info &&
              g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                                this, nullptr, nullptr) > 0;
    guint owner = 0;
    if (ok) {
      owner = g_bus_own_name_on_connection(
          conn, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer self) { static_cast<NotificationService*>(self)->set_state(1); },
          [](GDBusConnection*, const gchar*, gpointer self) { static_cast<NotificationService*>(self)->set_state(2); },
          this, nullptr);
    } else {
      set_state(2);
    }
    g_main_loop_run(loop_);
    if (owner) g_bus_unown_name(owner);
    if (info) g_dbus_node_info_unref(info);
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }
  void set_state(int s) {
    std::lock_guard lock(mutex_);
    if (state_ == 0) state_ = s;
    ready_.notify_all();
  }
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<NotificationService*>(user);
    if (std::string(method) == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
      return;
    }
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    g_variant_get_child(params, 0, "&s", &app);
    g_variant_get_child(params, 1, "u", &replaces);
    g_variant_get_child(params, 2, "&s", &icon);
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    {
      std::lock_guard lock(self->mutex_);
      self->shown_.emplace_back(summary, body);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
  }

  ostrel::testing::PrivateBus bus_;  // ended last
  std::string address_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int state_ = 0;  // 1: name owned, 2: failed
  std::vector<std::pair<std::string, std::string>> shown_;
};

}  // namespace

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
  EXPECT_EQ(service.shown(), (std::vector<std::pair<std::string, std::string>>{
                                 {"Ostrel Update Available", "Hey, version 0.18.0 is available to install."}}));
}
