// The x11 backend against a real X server (Xvfb): activation, focus and title changes as the
// observer sees them, trust, identity, idle time, and a lost display.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <gio/gio.h>
#include <poll.h>

#include "desktop/x11/x11_backend.hpp"
#include "desktop/x11/x11_identity.hpp"
#include "x11/xvfb.hpp"

using namespace std::chrono_literals;
using namespace ostrel::desktop;

namespace {

// Generous: the limit is reached only when the condition never comes, and a loaded runner can take
// seconds to pass an event on.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = 20s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

struct Delivery {
  Element element;
  std::string notification;
};

// Collects an observer's deliveries on the test thread's run loop.
class Deliveries {
 public:
  ObserverCallback callback() {
    return [this](const Observer&, const Element& e, const std::string& n) { got_.push_back({e, n}); };
  }
  // Runs the test thread's run loop until a delivery arrives or `limit` passes.
  std::optional<Delivery> next(std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (got_.empty() && std::chrono::steady_clock::now() < deadline) RunLoop::current()->run_in_mode(50ms);
    if (got_.empty()) return std::nullopt;
    auto d = got_.front();
    got_.erase(got_.begin());
    return d;
  }

 private:
  std::vector<Delivery> got_;
};

// Whether the backend's event thread has handled everything this client did before the call: the
// server sends a client's changes in order, and the thread handles them in order, so once the
// retitle of `probe` (a window the backend tracks: one that was active) shows in its titles, every
// earlier change has been handled, and its notifications delivered.
bool handled_so_far(Accessibility& ax, x11_test::XClient& client, Element probe) {
  static int n = 0;
  const std::string title = "handled so far " + std::to_string(++n);
  client.set_title(static_cast<Window>(probe.id().window), title);
  return eventually([&] { return ax.title(probe).ok() && ax.title(probe).value() == title; });
}

class X11Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    X11_TEST_START_SESSION(session);
    xvfb = session.server.get();
    client = session.client.get();
  }
  std::shared_ptr<x11::X11Desktop> start_backend() {
    x11::Options options;
    options.display_name = xvfb->name();
    options.watch_sleep = false;
    return x11::make_x11_backend(options);
  }
  x11_test::Session session;
  x11_test::Xvfb* xvfb = nullptr;
  x11_test::XClient* client = nullptr;
};

}  // namespace

TEST_F(X11Backend, FollowsActivationFocusAndTitles) {
  auto backend = start_backend();
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->name(), "x11");
  EXPECT_FALSE(backend->is_process_trusted()) << "no _NET_ACTIVE_WINDOW support announced yet";
  EXPECT_EQ(backend->untrusted_reason(), Untrusted::no_active_window);
  client->set_supported(true);
  ASSERT_TRUE(eventually([&] { return backend->is_process_trusted(); }));
  EXPECT_EQ(backend->untrusted_reason(), std::nullopt);

  std::atomic<int> activations{0};
  backend->workspace().add_observer(WorkspaceNotification::did_activate_application, [&] { ++activations; });
  auto& ax = backend->accessibility();

  Window doc1 = client->create("gedit", "Gedit", 5001, "doc one");
  client->activate(doc1);
  ASSERT_TRUE(eventually([&] { return activations == 1; }));
  auto front = backend->workspace().frontmost_application();
  ASSERT_TRUE(front);
  EXPECT_EQ(*front, (RunningApplication{"gedit", "Gedit", 5001}));
  Element app = ax.create_application(5001);
  auto focused = ax.focused_window(app);
  ASSERT_TRUE(focused.ok());
  EXPECT_EQ(focused.value(), Element::window(5001, doc1));
  EXPECT_EQ(ax.title(focused.value()).value(), "doc one");

  Deliveries deliveries;
  auto observer = ax.create_observer(5001, deliveries.callback());
  ASSERT_TRUE(observer.ok());
  ASSERT_EQ(ax.add_notification(observer.value(), app, kFocusedWindowChanged), AxError::success);
  ASSERT_EQ(ax.add_notification(observer.value(), focused.value(), kTitleChanged), AxError::success);
  EXPECT_EQ(ax.add_notification(observer.value(), Element::window(5001, 0xdead), kTitleChanged),
            AxError::invalid_element);
  RunLoop::current()->add_source(observer.value().run_loop_source());

  // One title change sets both title properties; it is reported once.
  client->set_title(doc1, "doc one – edited");
  auto title_change = deliveries.next();
  ASSERT_TRUE(title_change);
  EXPECT_EQ(title_change->notification, kTitleChanged);
  EXPECT_EQ(title_change->element, Element::window(5001, doc1));
  EXPECT_EQ(ax.title(title_change->element).value(), "doc one – edited");

  // Another window of the same process: a focus change, not an activation. Its report comes
  // after every report of the change before, so it is the next one only if that was reported once.
  Window doc2 = client->create("gedit", "Gedit", 5001, "doc two");
  client->activate(doc2);
  auto focus_change = deliveries.next();
  ASSERT_TRUE(focus_change);
  EXPECT_EQ(focus_change->notification, kFocusedWindowChanged) << "one report per change";
  EXPECT_EQ(focus_change->element, Element::window(5001, doc2));
  EXPECT_EQ(activations, 1);

  // Another process: an activation.
  Window term = client->create("xterm", "XTerm", 5002, "bash");
  client->activate(term);
  ASSERT_TRUE(eventually([&] { return activations == 2; }));
  EXPECT_EQ(backend->workspace().frontmost_application()->process_identifier, 5002);

  // An active window that is already gone shows nothing in front and leaves the backend working.
  client->activate(0x3ffff01);
  ASSERT_TRUE(eventually([&] { return activations == 3; }));
  EXPECT_FALSE(backend->workspace().frontmost_application().has_value());

  // Our own process's windows carry our bundle identifier.
  Window ours = client->create("ostrel", "Ostrel", ::getpid(), "Dashboard");
  client->activate(ours);
  ASSERT_TRUE(eventually([&] { return activations == 4; }));
  EXPECT_EQ(backend->workspace().frontmost_application()->bundle_identifier, std::string(kOwnBundleIdentifier));

  // A window without a process id is an application of its own; a window without a title has
  // no title; an old-style Latin-1 WM_NAME reads as UTF-8.
  Window bare = client->create("bare", "Bare", std::nullopt, std::nullopt);
  client->activate(bare);
  ASSERT_TRUE(eventually([&] { return activations == 5; }));
  auto bare_app = backend->workspace().frontmost_application();
  EXPECT_GT(bare_app->process_identifier, x11::kSyntheticApplicationBase - 1);
  auto bare_window = ax.focused_window(ax.create_application(bare_app->process_identifier));
  ASSERT_TRUE(bare_window.ok());
  EXPECT_EQ(ax.title(bare_window.value()).error(), AxError::no_value);
  client->set_latin1_wm_name(bare, "caf\xe9");
  ASSERT_TRUE(eventually([&] { return ax.title(bare_window.value()).ok(); }));
  EXPECT_EQ(ax.title(bare_window.value()).value(), "café");

  // A destroyed window can no longer be observed.
  client->destroy(doc2);
  EXPECT_TRUE(eventually([&] {
    return ax.add_notification(observer.value(), Element::window(5001, doc2), kTitleChanged) ==
           AxError::invalid_element;
  }));

  EXPECT_NO_THROW(backend->hid().idle_nanoseconds());
  EXPECT_EQ(backend->scripting().application_with_bundle_identifier("com.google.Chrome"), nullptr)
      << "browser tabs are not read on X11";
}

// Whatever leaves nothing in front is an activation without a frontmost application, once; what
// brings a window back is an activation again, even of the application that was in front before.
TEST_F(X11Backend, NothingInFrontIsAnActivationWithoutAnApplication) {
  client->set_supported(true);
  auto backend = start_backend();
  ASSERT_NE(backend, nullptr);
  std::atomic<int> activations{0};
  backend->workspace().add_observer(WorkspaceNotification::did_activate_application, [&] { ++activations; });
  auto front_pid = [&]() -> std::optional<int64_t> {
    auto front = backend->workspace().frontmost_application();
    return front ? std::optional(front->process_identifier) : std::nullopt;
  };
  struct Case {
    const char* what;
    std::function<void(Window)> hide;
    std::function<void(Window)> show_again;  // none: the window is gone
  };
  const Case cases[] = {
      {"no active window", [&](Window) { client->activate(None); }, [&](Window w) { client->activate(w); }},
      {"the active window destroyed", [&](Window w) { client->destroy(w); }, nullptr},
      {"the window manager stops announcing the active window", [&](Window) { client->set_supported(false); },
       [&](Window) { client->set_supported(true); }},
  };
  // A window the backend tracks, retitled to show when it has handled what came before.
  Window probe = client->create("probe", "Probe", 7300, "probe");
  client->activate(probe);
  ASSERT_TRUE(eventually([&] { return activations == 1; }));
  long pid = 7300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window w = client->create("shown", "Shown", ++pid, "shown");
    const int before = activations;
    client->activate(w);
    ASSERT_TRUE(eventually([&] { return activations == before + 1; }));
    ASSERT_EQ(front_pid(), pid);
    c.hide(w);
    ASSERT_TRUE(eventually([&] { return activations == before + 2; }));
    EXPECT_EQ(front_pid(), std::nullopt);
    if (c.show_again) {
      c.show_again(w);
      ASSERT_TRUE(eventually([&] { return activations == before + 3; }));
      EXPECT_EQ(front_pid(), pid);
    }
    ASSERT_TRUE(handled_so_far(backend->accessibility(), *client, Element::window(7300, probe)));
    EXPECT_EQ(activations, before + (c.show_again ? 3 : 2)) << "one report per change";
  }
}

// Titles in the property types programs write, as a retitle: a _NET_WM_NAME with text wins,
// WM_NAME stands in when it is empty or unreadable, and STRING is ISO 8859-1 in either.
TEST_F(X11Backend, TitlesOfEveryPropertyTypeAreRead) {
  struct Text {
    const char* type;  // null: the property is absent
    std::string bytes;
    int format = 8;
  };
  struct Case {
    const char* what;
    Text net_wm_name, wm_name;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"STRING in both, as xdotool writes", {"STRING", "caf\xe9"}, {"STRING", "caf\xe9"}, "café"},
      {"STRING _NET_WM_NAME alone", {"STRING", "na\xefve"}, {nullptr, ""}, "naïve"},
      {"UTF-8 _NET_WM_NAME wins", {"UTF8_STRING", "über"}, {"STRING", "other"}, "über"},
      {"empty _NET_WM_NAME", {"UTF8_STRING", ""}, {"STRING", "fallback"}, "fallback"},
      {"unreadable _NET_WM_NAME", {"CARDINAL", "abcd", 16}, {"STRING", "old \xbd"}, "old ½"},
      {"both empty", {"STRING", ""}, {"STRING", ""}, ""},
      {"neither", {nullptr, ""}, {nullptr, ""}, std::nullopt},
  };
  client->set_supported(true);
  auto backend = start_backend();
  ASSERT_NE(backend, nullptr);
  auto& ax = backend->accessibility();
  Window probe = client->create("probe", "Probe", 6100, "probe");
  client->activate(probe);
  ASSERT_TRUE(eventually([&] { return ax.title(Element::window(6100, probe)).ok(); }));
  long pid = 6100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++pid;
    Window w = client->create("titled", "Titled", pid, std::nullopt);
    client->activate(w);
    ASSERT_TRUE(eventually([&] {
      auto front = backend->workspace().frontmost_application();
      return front && front->process_identifier == pid;
    }));
    auto window = Element::window(pid, w);
    client->set_property(w, "_NET_WM_NAME", c.net_wm_name.type, c.net_wm_name.bytes, c.net_wm_name.format);
    client->set_property(w, "WM_NAME", c.wm_name.type, c.wm_name.bytes, c.wm_name.format);
    if (c.title) {
      EXPECT_TRUE(eventually([&] { return ax.title(window).ok() && ax.title(window).value() == *c.title; }))
          << (ax.title(window).ok() ? ax.title(window).value() : "no title");
    } else {
      ASSERT_TRUE(handled_so_far(ax, *client, Element::window(6100, probe)));
      EXPECT_EQ(ax.title(window).error(), AxError::no_value);
    }
  }
}

TEST_F(X11Backend, ALostDisplayEndsObservationNotTheProcess) {
  client->set_supported(true);
  x11::Options options;
  options.display_name = xvfb->name();  // and the system bus for sleep, which may well be absent
  auto backend = x11::make_x11_backend(options);
  ASSERT_NE(backend, nullptr);
  ASSERT_TRUE(eventually([&] { return backend->is_process_trusted(); }));
  EXPECT_NO_THROW(backend->hid().idle_nanoseconds());
  // A toolkit that starts later puts in its own I/O error handler (GDK's ends the process);
  // the backend takes the front place back and leaves it only other displays' errors.
  static std::atomic<bool> toolkit_handler_called{false};
  XSetIOErrorHandler([](Display*) {
    toolkit_handler_called = true;
    return 0;
  });
  // Lets the event thread settle in its wait, as it is when a toolkit starts later (no observable
  // shows it there).
  std::this_thread::sleep_for(600ms);
  client->close();  // the test's own connection would end the process on the loss
  xvfb->stop(/*hard=*/true);
  ASSERT_TRUE(eventually([&] { return backend->display_lost(); }));
  EXPECT_FALSE(toolkit_handler_called) << "our display's loss went to the toolkit's handler";
  EXPECT_FALSE(backend->is_process_trusted());
  EXPECT_EQ(backend->untrusted_reason(), Untrusted::display_lost);
  EXPECT_THROW(backend->hid().idle_nanoseconds(), Error);
  EXPECT_FALSE(backend->workspace().frontmost_application().has_value());
  EXPECT_FALSE(backend->accessibility().create_observer(1, [](auto&, auto&, auto&) {}).ok());
  backend.reset();  // closing the lost connections ends nothing either
  SUCCEED();
}

// A lost display is tried again until it answers; its active window is then reported at once.
// Both turns are said on standard error. The window in front at the loss is in front no more.
TEST_F(X11Backend, ALostDisplayIsTakenUpAgainWhenItAnswers) {
  client->set_supported(true);
  Window before = client->create("before", "Before", 7401, "before the loss");
  client->activate(before);
  auto backend = start_backend();
  ASSERT_NE(backend, nullptr);
  std::atomic<int> activations{0};
  backend->workspace().add_observer(WorkspaceNotification::did_activate_application, [&] { ++activations; });
  ASSERT_TRUE(backend->workspace().frontmost_application().has_value());
  // Standard error is captured until the end of the test, however it ends.
  struct Said {
    Said() { ::testing::internal::CaptureStderr(); }
    ~Said() { take(); }
    std::string take() {
      if (!taken) text = ::testing::internal::GetCapturedStderr();
      taken = true;
      return text;
    }
    bool taken = false;
    std::string text;
  } stderr_text;
  client->close();
  xvfb->stop(/*hard=*/true);
  ASSERT_TRUE(eventually([&] { return backend->display_lost(); }));
  // (The closed client's window may have gone first, which shows nothing in front already.)
  ASSERT_TRUE(eventually([&] { return activations >= 1; }));
  EXPECT_FALSE(backend->workspace().frontmost_application().has_value());
  const int at_loss = activations;
  std::this_thread::sleep_for(1500ms);  // a few tries meet no server

  ASSERT_TRUE(xvfb->restart());
  x11_test::XClient again(xvfb->name());
  ASSERT_TRUE(again.ok());
  again.set_supported(true);
  again.activate(again.create("after", "After", 7402, "after the loss"));
  ASSERT_TRUE(eventually([&] { return !backend->display_lost(); }, 5s));
  ASSERT_TRUE(eventually([&] { return backend->is_process_trusted(); }));
  ASSERT_TRUE(eventually([&] {
    auto front = backend->workspace().frontmost_application();
    return front && front->process_identifier == 7402;
  }));
  EXPECT_EQ(activations, at_loss + 1);
  EXPECT_EQ(backend->untrusted_reason(), std::nullopt);
  EXPECT_NO_THROW(backend->hid().idle_nanoseconds());
  auto& ax = backend->accessibility();
  auto window = ax.focused_window(ax.create_application(7402));
  ASSERT_TRUE(window.ok());
  EXPECT_EQ(ax.title(window.value()).value(), "after the loss");
  const std::string said = stderr_text.take();
  EXPECT_NE(said.find("lost the X display " + xvfb->name()), std::string::npos) << said;
  EXPECT_NE(said.find("X display " + xvfb->name() + " back"), std::string::npos) << said;
}

// A display of someone else in the process (a toolkit's) that is lost goes to the toolkit's own
// handler, after the one registered for that.
TEST_F(X11Backend, AToolkitsLostDisplayIsAnnouncedFirst) {
  client->set_supported(true);
  auto backend = start_backend();
  ASSERT_NE(backend, nullptr);
  Display* toolkit = XOpenDisplay(xvfb->name().c_str());
  ASSERT_NE(toolkit, nullptr);
  static std::atomic<bool> toolkit_handler_called{false};
  XSetIOErrorHandler([](Display*) {
    toolkit_handler_called = true;
    return 0;
  });
  XSetIOErrorExitHandler(
      toolkit, [](Display*, void*) {}, nullptr);  // the test lives on
  std::mutex m;
  std::vector<std::string> announced;
  x11::on_toolkit_display_lost([&](const std::string& display) {
    std::lock_guard l(m);
    announced.push_back(display);
  });
  client->close();
  xvfb->stop(/*hard=*/true);
  XSync(toolkit, False);  // meets the loss
  ASSERT_TRUE(eventually([&] { return backend->display_lost(); }));
  x11::on_toolkit_display_lost(nullptr);
  std::lock_guard l(m);
  EXPECT_EQ(announced, std::vector<std::string>{xvfb->name()});
  EXPECT_TRUE(toolkit_handler_called) << "the toolkit's own handler still runs after";
}

TEST(X11BackendSelection, NoDisplayNoBackend) {
  x11::Options options;
  options.display_name = ":238";  // nothing listens there
  options.watch_sleep = false;
  EXPECT_EQ(x11::make_x11_backend(options), nullptr);
}

// --- Sleep and wake from logind, on a private bus -------------------------------------------

namespace {

// A dbus-daemon of the test's own; `address()` is empty when none could be started.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    pollfd p{out[0], POLLIN, 0};
    std::string line;
    char c;
    while (::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    address_ = line;
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// One client of a private bus: it may own a name and emits PrepareForSleep as logind would.
class BusClient {
 public:
  explicit BusClient(const std::string& address) {
    GError* error = nullptr;
    c_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
  }
  ~BusClient() {
    if (!c_) return;
    g_dbus_connection_close_sync(c_, nullptr, nullptr);
    g_object_unref(c_);
  }
  bool ok() const { return c_ != nullptr; }

  // Takes `name` on the bus; true when this client is its primary owner.
  bool own(const char* name) {
    GVariant* reply = call("RequestName", g_variant_new("(su)", name, 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"));
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // PRIMARY_OWNER
  }
  // Emits the signal to everyone, then waits until the bus has passed it on: the bus handles one
  // client's messages in order, so the answer to a later call comes after the signal went out.
  bool emit_prepare_for_sleep(bool sleeping) {
    bool sent = g_dbus_connection_emit_signal(c_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                              "PrepareForSleep", g_variant_new("(b)", sleeping), nullptr);
    GVariant* reply = call("GetId", nullptr, G_VARIANT_TYPE("(s)"));
    if (reply) g_variant_unref(reply);
    return sent && reply;
  }

 private:
  GVariant* call(const char* method, GVariant* args, const GVariantType* reply_type) {
    return g_dbus_connection_call_sync(c_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, args, reply_type, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }
  GDBusConnection* c_ = nullptr;
};

}  // namespace

// Only the owner of the login manager's name is believed: a foreign client's signal, with the
// name taken or not, changes nothing.
TEST_F(X11Backend, SleepAndWakeComeOnlyFromTheLoginManager) {
  PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
  BusClient foreign(bus.address());
  ASSERT_TRUE(foreign.ok());
  x11::Options options;
  options.display_name = xvfb->name();
  options.sleep_bus_address = bus.address();
  auto backend = x11::make_x11_backend(options);
  ASSERT_NE(backend, nullptr);
  std::mutex m;
  std::vector<std::string> seen;
  auto& ws = backend->workspace();
  ws.add_observer(WorkspaceNotification::will_sleep, [&] {
    std::lock_guard l(m);
    seen.push_back("sleep");
  });
  ws.add_observer(WorkspaceNotification::did_wake, [&] {
    std::lock_guard l(m);
    seen.push_back("wake");
  });
  auto seen_now = [&] {
    std::lock_guard l(m);
    return seen;
  };

  ASSERT_TRUE(foreign.emit_prepare_for_sleep(true)) << "nobody owns the name yet";
  {
    BusClient logind(bus.address());
    ASSERT_TRUE(logind.own("org.freedesktop.login1"));
    ASSERT_TRUE(foreign.emit_prepare_for_sleep(true));
    ASSERT_TRUE(logind.emit_prepare_for_sleep(true));
    ASSERT_TRUE(foreign.emit_prepare_for_sleep(false));
    ASSERT_TRUE(logind.emit_prepare_for_sleep(false));
    // The bus passed each signal on before the next was sent, so the last one arrives last.
    EXPECT_TRUE(eventually([&] { return seen_now().size() >= 2; }));
  }
  // The login manager has gone; a client that takes its name now is the login manager.
  BusClient successor(bus.address());
  ASSERT_TRUE(successor.own("org.freedesktop.login1"));
  ASSERT_TRUE(foreign.emit_prepare_for_sleep(true));
  ASSERT_TRUE(successor.emit_prepare_for_sleep(true));
  EXPECT_TRUE(eventually([&] { return seen_now().size() >= 3; }));
  EXPECT_EQ(seen_now(), (std::vector<std::string>{"sleep", "wake", "sleep"}));
}
