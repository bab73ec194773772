#include "desktop/x11/logind_sleep.hpp"

#include <gio/gio.h>

#include <thread>

#include "base/c_handle.hpp"

namespace ostrel::desktop::x11 {
namespace {

using ConnectionPtr = CHandle<GDBusConnection, g_object_unref>;
using ErrorPtr = CHandle<GError, g_error_free>;
using ContextPtr = CHandle<GMainContext, g_main_context_unref>;
using LoopPtr = CHandle<GMainLoop, g_main_loop_unref>;
using VariantPtr = CHandle<GVariant, g_variant_unref>;
using SourcePtr = CHandle<GSource, g_source_unref>;
using StringPtr = CHandle<gchar, g_free>;

constexpr const char* kLoginManager = "org.freedesktop.login1";

// The unique name that owns the login manager's name now, or nothing when nobody does.
std::optional<std::string> login_manager_owner(GDBusConnection* connection) {
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", kLoginManager), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (!reply) return std::nullopt;
  const gchar* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  return owner ? owner : "";
}

}  // namespace

struct LogindSleepWatcher::Impl {
  Handler handler;
  ContextPtr context{g_main_context_new()};
  LoopPtr loop{g_main_loop_new(context.get(), FALSE)};
  ConnectionPtr connection;
  guint subscription = 0;
  std::thread thread;

  static void on_signal(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    // Any client of the bus may emit a signal that looks like the login manager's, even one sent
    // to us alone, which no match rule filters: the bus itself says who owns the name.
    if (!sender || login_manager_owner(connection) != sender) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    static_cast<Impl*>(self)->handler(sleeping != FALSE);
  }
};

std::unique_ptr<LogindSleepWatcher> LogindSleepWatcher::start(Handler handler, std::optional<std::string> bus_address) {
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  GError* raw_error = nullptr;
  // The connection dispatches its signals to the main context that is the thread default
  // while subscribing: ours, run by our own thread.
  g_main_context_push_thread_default(impl->context.get());
  if (bus_address) {
    impl->connection.reset(g_dbus_connection_new_for_address_sync(
        bus_address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw_error));
  } else {
    // A private connection, so closing it never touches a shared one of the process.
    StringPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw_error));
    if (address) {
      impl->connection.reset(g_dbus_connection_new_for_address_sync(
          address.get(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &raw_error));
    }
  }
  ErrorPtr error(raw_error);
  if (!impl->connection) {
    g_main_context_pop_thread_default(impl->context.get());
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(impl->connection.get(), FALSE);
  impl->subscription = g_dbus_connection_signal_subscribe(
      impl->connection.get(), kLoginManager, "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_signal, impl.get(), nullptr);
  g_main_context_pop_thread_default(impl->context.get());
  // One round trip, so the subscription is in place at the bus (and the connection knows the
  // name's owner) before anyone is told that sleep is watched.
  login_manager_owner(impl->connection.get());
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    g_main_context_push_thread_default(raw->context.get());
    g_main_loop_run(raw->loop.get());
    g_main_context_pop_thread_default(raw->context.get());
  });
  return std::unique_ptr<LogindSleepWatcher>(new LogindSleepWatcher(std::move(impl)));
}

LogindSleepWatcher::LogindSleepWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LogindSleepWatcher::~LogindSleepWatcher() {
  // Quit from inside the loop's own context, so a quit that comes before the loop runs is not lost.
  SourcePtr quit(g_idle_source_new());
  g_source_set_callback(
      quit.get(),
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop.get(), nullptr);
  g_source_attach(quit.get(), impl_->context.get());
  quit.reset();
  if (impl_->thread.joinable()) impl_->thread.join();
  // The context is no longer iterated, so no handler runs after this point.
  g_dbus_connection_signal_unsubscribe(impl_->connection.get(), impl_->subscription);
  g_dbus_connection_close_sync(impl_->connection.get(), nullptr, nullptr);
}

}  // namespace ostrel::desktop::x11
