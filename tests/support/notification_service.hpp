#pragma once
// The desktop's notification service for tests: answers GetServerInformation and records the
// summary and body of every Notify, serving from a thread of its own.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/private_bus.hpp"

namespace ostrel::testing {

// Notify takes app name, replaced id, icon, summary, body, actions, hints and timeout, and returns
// the notification id.
inline constexpr const char* kNotificationInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
</interface></node>)";

// A notification service that records what it shows, on a dbus-daemon of its own or on a bus
// the test runs already.
class NotificationService {
 public:
  // `bus_` is declared before `address_`, so the daemon exists before its address is read; that
  // address is empty when the daemon did not start.
  NotificationService() : address_(bus_.emplace().address()) {}
  explicit NotificationService(std::string address) : address_(std::move(address)) {}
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
    // True only once the name is owned; false on a 5 s timeout or when registration or ownership
    // failed (state 2).
    return ready_.wait_for(lock, std::chrono::seconds(5), [this] { return state_ != 0; }) && state_ == 1;
  }
  std::vector<std::pair<std::string, std::string>> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve() {
    GMainContext* ctx = g_main_context_new();
    // Made the thread default so that the name-owner callbacks and method calls are dispatched by
    // this loop rather than the global one.
    g_main_context_push_thread_default(ctx);
    loop_ = g_main_loop_new(ctx, FALSE);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kNotificationInterface, nullptr);
    // Static because GDBus keeps the pointer for as long as the object stays registered; only
    // method calls are handled, with no properties.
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
    // The first outcome wins: a name lost after being acquired does not change what `start`
    // reported.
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
    // "&s" borrows strings owned by `params`, so they are copied into std::string before the call
    // returns.
    g_variant_get_child(params, 0, "&s", &app);
    g_variant_get_child(params, 1, "u", &replaces);
    g_variant_get_child(params, 2, "&s", &icon);
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    {
      std::lock_guard lock(self->mutex_);
      self->shown_.emplace_back(summary, body);
    }
    // Every Notify gets id 42, whatever id it asked to replace.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
  }

  std::optional<PrivateBus> bus_;  // ended last
  std::string address_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int state_ = 0;  // 1: name owned, 2: failed
  std::vector<std::pair<std::string, std::string>> shown_;
};

}  // namespace ostrel::testing
