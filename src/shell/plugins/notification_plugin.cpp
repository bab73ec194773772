// The "notification" plugin: desktop notifications through the freedesktop notification service
// on the session bus. Permission is granted when that service answers. Every D-Bus call runs in a
// task of its own, on a connection of its own, so the main thread never waits for the bus.
#include <gio/gio.h>

#include <iostream>

#include "base/c_handle.hpp"
#include "shell/plugins/command_plugin.hpp"
#include "shell/plugins/plugins.hpp"

namespace ostrel::shell::plugins {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 5000;

using ConnectionPtr = CHandle<GDBusConnection, g_object_unref>;
using ErrorPtr = CHandle<GError, g_error_free>;
using StringPtr = CHandle<gchar, g_free>;
using VariantPtr = CHandle<GVariant, g_variant_unref>;

// The text of the error a failed GLib call filled in (freed here).
std::string error_text(GError* raw_error) {
  ErrorPtr error(raw_error);
  return error ? error->message : "unknown error";
}

// A private connection to the session bus: no shared connection whose messages another thread's
// main context would have to dispatch.
class Bus {
 public:
  Bus() {
    GError* error = nullptr;
    StringPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!address) throw Error("no session bus: " + error_text(error));
    conn_.reset(
        g_dbus_connection_new_for_address_sync(address.get(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error));
    if (!conn_) throw Error("cannot reach the session bus: " + error_text(error));
  }
  ~Bus() { g_dbus_connection_close_sync(conn_.get(), nullptr, nullptr); }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Calls a method of the notification service; the answer, or an `Error`.
  VariantPtr call(const char* method, GVariant* params, const char* reply_type) {
    GError* error = nullptr;
    VariantPtr r(g_dbus_connection_call_sync(conn_.get(), kService, kPath, kService, method, params,
                                             G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
                                             &error));
    if (!r) throw Error("the notification service did not answer: " + error_text(error));
    return r;
  }

 private:
  ConnectionPtr conn_;
};

bool service_answers() {
  try {
    Bus bus;
    bus.call("GetServerInformation", nullptr, "(ssss)");
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::string permission_state() { return service_answers() ? "granted" : "denied"; }

// Shows one notification; its id, or an `Error`.
guint32 send_notification(const std::string& title, const std::string& body, const std::string& icon) {
  Bus bus;
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("net.fernwhirl.Ostrel"));
  GVariant* params = g_variant_new("(susssasa{sv}i)", "Ostrel", 0u, icon.c_str(), title.c_str(), body.c_str(), &actions,
                                   &hints, -1);
  VariantPtr reply = bus.call("Notify", params, "(u)");
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  return id;
}

json notify(Invocation& c) {
  // The interface sends {options: {title, body}}; a plain {title, body} is read as well.
  json o = options_arg(c);
  if (o.empty() && c.args.is_object()) o = c.args;
  std::string title = Args("notify", o).string("title");  // "show" too names "notify"
  std::string body = optional_text_arg(o, "body").value_or("");
  std::string icon = optional_text_arg(o, "icon").value_or("");
  return json(send_notification(title, body, icon));
}

}  // namespace

void show_notification(std::string title, std::string body) {
  spawn_task([title = std::move(title), body = std::move(body)] {
    try {
      send_notification(title, body, "");
    } catch (const Error& e) {
      std::cerr << "Notification: not shown: " << e.what() << std::endl;
    }
  });
}

std::unique_ptr<Plugin> make_notification_plugin() {
  auto p = std::make_unique<CommandPlugin>("notification");
  p->task("is_permission_granted", [](Invocation&) { return json(service_answers()); });
  p->task("request_permission", [](Invocation&) { return json(permission_state()); });
  p->task("permission_state", [](Invocation&) { return json(permission_state()); });
  p->task("notify", notify);
  p->task("show", notify);
  // Channels, scheduling, actions and the lists of shown notifications belong to mobile systems.
  p->unsupported({"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                  "get_pending", "list_channels", "register_action_types", "register_listener", "remove_active"});
  return p;
}

}  // namespace ostrel::shell::plugins
