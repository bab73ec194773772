// The real program on the suite's display, with this test playing the window manager, other
// programs and the panel (a tray host on a session bus of its own): the window and the tray item
// carry the program's own pictures, nothing is read from the working directory, the tray item
// has no title, the dashboard's "uncategorized" dot pings only while the window has the focus, and
// a closed window comes back with a second start, with or without a tray to open it from.
// GoogleTest before Xlib (through x_server.hpp), whose macro None would break it.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.hpp"
#include "support/notification_service.hpp"
#include "support/private_bus.hpp"
#include "support/x_server.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The window manager and the other programs: a client on the suite's display.
class Desk : public x11_test::XClient {
 public:
  Desk() : XClient(std::getenv("DISPLAY")) { set_supported(true); }
  ~Desk() { set_supported(false); }
  Window other(const char* name, const char* title) { return create(name, name, std::nullopt, title); }
  void activate(Window w) {
    XClient::activate(w);
    focus(w);
  }
};

namespace {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A private directory tree for one run: data, runtime and home directories, and a working
// directory holding pictures that must never be used.
struct Dirs {
  fs::path root = fs::temp_directory_path() / ("ostrel-gtk-program-" + std::to_string(::getpid()));
  fs::path data = root / "data", runtime = root / "runtime", home = root / "home", cwd = root / "cwd";
  Dirs() {
    for (const auto& d : {data, runtime, home, cwd / "icons"}) fs::create_directories(d);
    fs::permissions(runtime, fs::perms::owner_all);
    // The one-time support dialog was answered, as on a machine in use.
    std::ofstream(data / ".settings") << R"({"donationPopupCompleted":true})";
    // Bogus pictures where a program that read its working directory would find them.
    GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
    gdk_pixbuf_fill(red, 0xff0000ff);
    for (const char* name : {"logo.png", "32x32.png", "128x128.png"}) {
      gdk_pixbuf_save(red, (cwd / "icons" / name).c_str(), "png", nullptr, nullptr);
    }
    g_object_unref(red);
  }
  ~Dirs() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The panel's side of the tray: a status-notifier watcher on a session bus of the test's own,
// which records the item that registers.
class TrayHost {
 public:
  TrayHost() {
    if (bus_.address().empty()) return;
    conn_ = g_dbus_connection_new_for_address_sync(bus_.address().c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
    if (!conn_) return;
    info_ = g_dbus_node_info_new_for_xml(kWatcher, nullptr);
    static const GDBusInterfaceVTable vtable{&TrayHost::on_call, &TrayHost::on_property, nullptr, {}};
    g_dbus_connection_register_object(conn_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_bus_own_name_on_connection(conn_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                 nullptr, nullptr);
  }
  ~TrayHost() {
    if (info_) g_dbus_node_info_unref(info_);
    if (conn_) {
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
  }
  const std::string& address() const { return bus_.address(); }
  bool registered() const { return !item_sender_.empty(); }

  // The registered item's properties.
  std::map<std::string, GVariant*> properties() {
    std::map<std::string, GVariant*> out;
    GVariant* all = g_dbus_connection_call_sync(
        conn_, item_sender_.c_str(), item_path_.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", "org.kde.StatusNotifierItem"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!all) return out;
    GVariantIter* iter = nullptr;
    g_variant_get(all, "(a{sv})", &iter);
    const char* key;
    GVariant* value;
    while (g_variant_iter_next(iter, "{&sv}", &key, &value)) out[key] = value;
    g_variant_iter_free(iter);
    g_variant_unref(all);
    return out;
  }

 private:
  static constexpr const char* kWatcher = R"(<node><interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface></node>)";

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer p) {
    auto* self = static_cast<TrayHost*>(p);
    if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
      const char* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      self->item_sender_ = sender;
      self->item_path_ = service && service[0] == '/' ? service : "/StatusNotifierItem";
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                               gpointer) {
    if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  ostrel::testing::PrivateBus bus_;
  GDBusConnection* conn_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::string item_sender_, item_path_;
};

std::map<std::string, std::string> program_env(const Dirs& dirs, const std::string& bus) {
  return {{"DISPLAY", std::getenv("DISPLAY")},
          {"OSTREL_DATA_DIR", dirs.data.string()},
          {"OSTREL_WEB_SERVICE_URL", "http://127.0.0.1:9"},
          {"OSTREL_UPDATE_ENDPOINT", "http://127.0.0.1:9/latest.json"},
          {"XDG_RUNTIME_DIR", dirs.runtime.string()},
          {"HOME", dirs.home.string()},
          {"XDG_CACHE_HOME", (dirs.home / ".cache").string()},
          {"DBUS_SESSION_BUS_ADDRESS", bus},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
          {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}};
}

// Starts the program in `cwd`.
std::unique_ptr<e2e::Child> start_in(const fs::path& cwd, const std::map<std::string, std::string>& env) {
  auto here = fs::current_path();
  fs::current_path(cwd);
  auto child = std::make_unique<e2e::Child>(std::vector<std::string>{}, env);
  fs::current_path(here);
  return child;
}

GdkPixbuf* built_picture(const char* name) {
  return gdk_pixbuf_new_from_file((fs::path(OSTREL_BINARY_DIR) / "icons" / name).c_str(), nullptr);
}

// The RGBA bytes of a picture, rows without padding.
std::string rgba_of(GdkPixbuf* p) {
  std::string out;
  int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p), n = gdk_pixbuf_get_n_channels(p);
  const guchar* px = gdk_pixbuf_read_pixels(p);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* q = px + y * gdk_pixbuf_get_rowstride(p) + x * n;
      out.append({static_cast<char>(q[0]), static_cast<char>(q[1]), static_cast<char>(q[2]),
                  static_cast<char>(n == 4 ? q[3] : 0xff)});
    }
  }
  return out;
}

void end(e2e::Child& app) {
  app.signal(SIGTERM);
  EXPECT_EQ(app.exit_code(20s), 0) << app.err();
}

}  // namespace

TEST(GtkProgram, WindowAndTrayCarryTheProgramsOwnPicturesAndTheTrayItemHasNoTitle) {
  Dirs dirs;
  TrayHost host;
  if (host.address().empty()) GTEST_SKIP() << "no dbus-daemon";
  Desk desk;
  auto app = start_in(dirs.cwd, program_env(dirs, host.address()));
  std::optional<Window> window;
  ASSERT_TRUE(wait_until([&] { return (window = desk.find_titled("Ostrel")).has_value(); }, 60s)) << app->err();
  ASSERT_TRUE(wait_until([&] { return host.registered(); }, 20s)) << "no tray item registered\n" << app->err();

  // The window's icon: the 32 x 32 picture drawn from the program's SVG.
  GdkPixbuf* small = built_picture("32x32.png");
  ASSERT_TRUE(small) << "the build drew no 32x32.png";
  std::string expected = rgba_of(small);
  g_object_unref(small);
  auto icon = desk.icon_of(*window);
  ASSERT_GE(icon.size(), 2u) << "no _NET_WM_ICON";
  ASSERT_EQ(icon[0], 32u);
  ASSERT_EQ(icon[1], 32u);
  ASSERT_EQ(icon.size(), 2u + 32 * 32);
  int off = 0;
  for (size_t i = 0; i < 32 * 32; ++i) {
    unsigned long argb = icon[2 + i];
    auto px = reinterpret_cast<const unsigned char*>(expected.data() + i * 4);
    unsigned alpha = (argb >> 24) & 0xff;
    if (alpha != px[3] || (alpha == 0xff && (((argb >> 16) & 0xff) != px[0] || ((argb >> 8) & 0xff) != px[1] ||
                                             (argb & 0xff) != px[2]))) {
      ++off;
    }
  }
  EXPECT_EQ(off, 0) << "pixels of the window icon differ from the drawn picture";

  // The tray item: no title, its picture a file in the private runtime directory that holds the
  // drawn picture (not the bogus one in the working directory).
  auto props = host.properties();
  ASSERT_TRUE(props.count("Title"));
  EXPECT_STREQ(g_variant_get_string(props["Title"], nullptr), "");
  ASSERT_TRUE(props.count("IconAccessibleDesc"));
  EXPECT_STREQ(g_variant_get_string(props["IconAccessibleDesc"], nullptr), "Ostrel");
  ASSERT_TRUE(props.count("IconName"));
  fs::path picture = g_variant_get_string(props["IconName"], nullptr);
  if (props.count("IconThemePath") && !picture.is_absolute()) {
    picture = fs::path(g_variant_get_string(props["IconThemePath"], nullptr)) / (picture.string() + ".png");
  }
  EXPECT_EQ(picture.parent_path(), dirs.runtime / "net.fernwhirl.Ostrel");
  EXPECT_EQ(fs::status(picture.parent_path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  GdkPixbuf* shown = gdk_pixbuf_new_from_file(picture.c_str(), nullptr);
  GdkPixbuf* drawn = built_picture("128x128.png");
  ASSERT_TRUE(shown) << picture;
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(rgba_of(shown) == rgba_of(drawn)) << "the tray picture is not the program's own";
  g_object_unref(shown);
  g_object_unref(drawn);
  for (auto& [k, v] : props) g_variant_unref(v);

  // Nothing was written where it does not belong.
  EXPECT_FALSE(fs::exists(dirs.home / ".cache" / "net.fernwhirl.Ostrel" / "tray.png"));
  std::vector<std::string> in_cwd;
  for (const auto& e : fs::recursive_directory_iterator(dirs.cwd)) in_cwd.push_back(e.path().filename().string());
  EXPECT_EQ(in_cwd.size(), 4u) << "the working directory changed";
  end(*app);
}

// The dashboard's dot pings while the window has the focus, and stands still otherwise: the
// window's pixels change from one moment to the next only in the first case.
TEST(GtkProgram, UncategorizedDotPingsOnlyWhileTheWindowHasTheFocus) {
  Dirs dirs;
  Desk desk;
  Window editor = desk.other("editor", "notes.txt - Editor");
  Window terminal = desk.other("terminal", "~/src - Terminal");
  desk.activate(editor);
  auto app = start_in(dirs.cwd, program_env(dirs, "disabled:"));
  std::optional<Window> window;
  ASSERT_TRUE(wait_until([&] { return (window = desk.find_titled("Ostrel")).has_value(); }, 60s)) << app->err();
  // A few spans of other programs, none of them categorized, then the dashboard in front.
  for (Window w : {terminal, editor, terminal, editor}) {
    std::this_thread::sleep_for(1200ms);
    desk.activate(w);
  }
  std::this_thread::sleep_for(1200ms);
  desk.activate(*window);

  // Pictures over a second and a half, a few tenths apart: do any two differ?
  auto moving = [&] {
    std::string first = desk.picture_of(*window);
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(150ms);
      if (desk.picture_of(*window) != first) return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until(moving, 30s)) << "the dot does not ping while the window has the focus";

  // The new span is written and shown, then the window comes to rest.
  desk.activate(terminal);
  EXPECT_TRUE(wait_until([&] { return !moving(); }, 30s)) << "the window keeps redrawing without the focus";

  desk.activate(*window);
  EXPECT_TRUE(wait_until(moving, 30s)) << "the dot does not ping again when the focus comes back";
  end(*app);
}

// Closing the window hides it. A later start of the program shows it again and ends with 0, with
// a tray host on the desktop and without one (a bare window manager; a desktop whose panel shows
// no tray items), where nothing else leads back to it; there, the first close says how.
TEST(GtkProgram, ASecondStartShowsTheClosedWindowAgain) {
  for (bool tray_host : {false, true}) {
    SCOPED_TRACE(tray_host ? "with a tray host" : "without a tray host");
    Dirs dirs;
    std::optional<TrayHost> host;
    std::optional<ostrel::testing::PrivateBus> bare_bus;
    std::string bus;
    if (tray_host) {
      bus = host.emplace().address();
    } else {
      bus = bare_bus.emplace().address();
    }
    if (bus.empty()) GTEST_SKIP() << "no dbus-daemon";
    ostrel::testing::NotificationService notifications(bus);
    ASSERT_TRUE(notifications.start());
    Desk desk;
    auto env = program_env(dirs, bus);
    auto app = start_in(dirs.cwd, env);
    std::optional<Window> window;
    ASSERT_TRUE(wait_until([&] { return (window = desk.find_titled("Ostrel")).has_value(); }, 60s)) << app->err();
    if (tray_host) {
      ASSERT_TRUE(wait_until([&] { return host->registered(); }, 20s)) << app->err();
    }

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("close " + std::to_string(round + 1));
      desk.request_close(*window);
      ASSERT_TRUE(wait_until([&] { return !desk.find_titled("Ostrel"); }, 20s)) << "the window stays shown";
      if (!tray_host && round == 0) {
        ASSERT_TRUE(wait_until([&] { return !notifications.shown().empty(); }, 20s)) << app->err();
        EXPECT_EQ(notifications.shown()[0].first, "Ostrel keeps running");
        EXPECT_NE(notifications.shown()[0].second.find("Start Ostrel again to bring its window back"),
                  std::string::npos)
            << notifications.shown()[0].second;
      }
      // The program started again, as from the desktop's menu.
      auto again = start_in(dirs.cwd, env);
      std::optional<int> status;
      ASSERT_TRUE(wait_until([&] { return (status = again->exit_code(0ms)).has_value(); }, 40s)) << again->err();
      EXPECT_EQ(*status, 0) << again->err();
      EXPECT_NE(again->out().find("Ostrel is already running for the data directory " + dirs.data.string() +
                                  "; its window is shown"),
                std::string::npos)
          << again->out();
      EXPECT_TRUE(wait_until([&] { return (window = desk.find_titled("Ostrel")).has_value(); }, 30s))
          << "the window was not shown again\n"
          << app->err();
    }
    // Told once a run, and only where no tray shows the item.
    wait_until([] { return false; }, 1s);
    auto shown = notifications.shown();
    EXPECT_EQ(shown.size(), tray_host ? 0u : 1u)
        << (shown.empty() ? "" : shown.back().first + ": " + shown.back().second);
    end(*app);
  }
}
