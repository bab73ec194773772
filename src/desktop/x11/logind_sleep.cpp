#include "desktop/x11/logind_sleep.hpp"

#include <gio/gio.h>

#include <thread>

namespace ostrel::desktop::x11 {
namespace {

template <class T, void (*Free)(T*)>
struct GFreeDeleter {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
void unref_object(GDBusConnection* c) { g_object_unref(c); }
using ConnectionPtr = std::unique_ptr<GDBusConnection, GFreeDeleter<GDBusConnection, unref_object>>;
using ErrorPtr = std::unique_ptr<GError, GFreeDeleter<GError, g_error_free>>;
using ContextPtr = std::unique_ptr<GMainContext, GFreeDeleter<GMainContext, g_main_context_unref>>;
using LoopPtr = std::unique_ptr<GMainLoop, GFreeDeleter<GMainLoop, g_main_loop_unref>>;

}  // namespace

struct LogindSleepWatcher::Impl {
  Handler handler;
  ContextPtr context{g_main_context_new()};
  LoopPtr loop{g_main_loop_new(context.get(), FALSE)};
  ConnectionPtr connection;
  guint subscription = 0;
  std::thread thread;

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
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
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw_error);
    if (address) {
      impl->connection.reset(g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &raw_error));
      g_free(address);
    }
  }
  ErrorPtr error(raw_error);
  if (!impl->connection) {
    g_main_context_pop_thread_default(impl->context.get());
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(impl->connection.get(), FALSE);
  impl->subscription = g_dbus_connection_signal_subscribe(
      impl->connection.get(), nullptr, "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_signal, impl.get(), nullptr);
  g_main_context_pop_thread_default(impl->context.get());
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
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop.get(), nullptr);
  g_source_attach(quit, impl_->context.get());
  g_source_unref(quit);
  if (impl_->thread.joinable()) impl_->thread.join();
  // The context is no longer iterated, so no handler runs after this point.
  g_dbus_connection_signal_unsubscribe(impl_->connection.get(), impl_->subscription);
  g_dbus_connection_close_sync(impl_->connection.get(), nullptr, nullptr);
}

}  // namespace ostrel::desktop::x11
