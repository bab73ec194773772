// The window observer over the scripted desktop: which activations, focus changes and title
// changes become snapshots on the tracker's channel, and what they carry.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/migrations.hpp"
#include "base/panic.hpp"
#include "desktop/scripted/scripted_backend.hpp"
#include "notification/notification.hpp"
#include "platforms/macos/window_observer.hpp"
#include "state/app_state.hpp"
#include "tracker/tracker.hpp"
#include "tracker/tracker_fixture.hpp"

using namespace std::chrono_literals;
using namespace ostrel;
using desktop::Element;
using desktop::ScriptedBackend;
namespace macos = platforms::macos;

namespace {

// One handler per process (its pair channel is set once), shared by every test here.
struct World {
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
  std::unique_ptr<macos::WindowChangeHandler> handler;
  World() {
    desktop::install(backend);
    handler = macos::WindowChangeHandler::init(backend);
  }
};

World& world() {
  static World w;
  return w;
}

// Each test works with processes of its own, so observers left over from earlier tests never
// answer for it.
int64_t fresh_pid() {
  static std::atomic<int64_t> next{1000};
  return next += 10;
}

class Observer : public ::testing::Test {
 protected:
  void SetUp() override {
    backend().set_trusted(true);
    while (notification::CHANNEL().try_receive()) {
    }
  }
  ScriptedBackend& backend() { return *world().backend; }

  // Generous: a loaded runner (or a sanitizer build) can take seconds to hand a snapshot over.
  // A test that expects none shows it with one of the `expect_nothing` forms, not a quiet spell.
  std::optional<notification::Notification> next(std::chrono::milliseconds timeout = 20s) {
    return notification::CHANNEL().receive_for(timeout);
  }
  tracker::Window next_window() {
    auto n = next();
    if (!n) ADD_FAILURE() << "no snapshot arrived";
    if (!n || !std::holds_alternative<tracker::Window>(*n)) return {};
    return std::get<tracker::Window>(std::move(*n));
  }
  // Nothing was sent since the last message taken. The handler runs on this thread, and the
  // observer thread takes every pair sent before a change it watches ahead of that change, whose
  // work runs after all the work posted before it: so the snapshot of a title change of the
  // watched `window` is the next message unless something came first or is still on its way.
  void expect_nothing(int64_t pid, uint64_t window) {
    ASSERT_TRUE(observed(Element::window(pid, window), desktop::kTitleChanged));
    backend().set_title(pid, window, "nothing came before this");
    auto n = next();
    ASSERT_TRUE(n.has_value()) << "no snapshot arrived";
    auto* w = std::get_if<tracker::Window>(&*n);
    EXPECT_TRUE(w && w->title == "nothing came before this") << "unexpected message";
  }
  // The same where nothing could reach the observer thread (no pair was sent, and no watched
  // element changed): only the handler could have sent, on this thread, before the call returned.
  void expect_nothing_from_the_handler() {
    EXPECT_FALSE(notification::CHANNEL().try_receive().has_value()) << "unexpected message";
  }
  // Waits until the observer thread no longer watches `notification` on `element`.
  bool eventually_unobserved(const Element& element, const char* notification) {
    for (int i = 0; i < 2000; ++i) {
      if (!backend().accessibility().is_observed(element, notification)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Waits until the observer thread watches `notification` on `element`.
  bool observed(const Element& element, const char* notification) {
    for (int i = 0; i < 2000; ++i) {
      if (backend().accessibility().is_observed(element, notification)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // An application with one titled window, activated, its snapshot taken off the channel and
  // its observers in place.
  int64_t activate_app(const std::string& bundle, const std::string& name, uint64_t window, const std::string& title) {
    int64_t pid = fresh_pid();
    backend().add_application(pid, bundle, name);
    backend().add_window(pid, window, title);
    backend().activate(pid, window);
    auto w = next_window();
    EXPECT_EQ(w.title, title);
    EXPECT_TRUE(observed(Element::window(pid, window), desktop::kTitleChanged));
    EXPECT_TRUE(observed(Element::application(pid), desktop::kFocusedWindowChanged));
    return pid;
  }
};

std::optional<std::string> slot(Mutex<std::optional<std::string>>& s) { return *s.lock(); }

}  // namespace

TEST_F(Observer, ActivationSendsASnapshotWithIdentityTitleAndClock) {
  auto now = local_time::to_local(local_time::Instant(std::chrono::seconds(1'710'000'000)));
  backend().set_now(now);
  int64_t pid = fresh_pid();
  backend().add_application(pid, "org.example.Editor", "Editor");
  backend().add_window(pid, 1, "notes.txt");
  backend().activate(pid, 1);
  auto w = next_window();
  EXPECT_EQ(w.title, "notes.txt");
  EXPECT_EQ(w.url, std::nullopt);
  EXPECT_EQ(w.executable_name, "Editor");
  EXPECT_EQ(w.bundle_identifier, "org.example.Editor");
  EXPECT_EQ(w.date_from.instant, now.instant);
  EXPECT_EQ(w.date_to.instant, now.instant);
  EXPECT_EQ(w.seconds, 0);
  expect_nothing(pid, 1);  // the handler sends one snapshot; nothing else reports the activation
}

TEST_F(Observer, OwnApplicationIsSkippedAndSwitchingBackSendsAgain) {
  int64_t pid = activate_app("org.example.Mail", "Mail", 1, "Inbox");
  int64_t own = fresh_pid();
  backend().add_application(own, std::string(desktop::kOwnBundleIdentifier), "Ostrel");
  backend().add_window(own, 1, "Dashboard");
  backend().activate(own, 1);
  expect_nothing(pid, 1);
  EXPECT_EQ(slot(macos::BUNDLE_IDENTIFIER()), "org.example.Mail");
  EXPECT_EQ(slot(macos::EXECUTABLE_NAME()), "Mail");
  // The observers stay on the application used before.
  backend().set_title(pid, 1, "Inbox (1)");
  EXPECT_EQ(next_window().title, "Inbox (1)");
  backend().activate(pid, 1);
  auto again = next_window();
  EXPECT_EQ(again.title, "Inbox (1)");
  EXPECT_EQ(again.executable_name, "Mail");
}

TEST_F(Observer, WithoutTrustNoWindowIsSentButSleepAndWakeAre) {
  backend().set_trusted(false);
  int64_t pid = fresh_pid();
  backend().add_application(pid, "org.example.A", "A");
  backend().add_window(pid, 1, "a");
  backend().activate(pid, 1);
  expect_nothing_from_the_handler();  // untrusted, it sends no pair either
  EXPECT_EQ(slot(macos::EXECUTABLE_NAME()), "A") << "the identity is still recorded";
  backend().sleep();
  backend().wake();
  auto sleep = next();
  auto wake = next();
  ASSERT_TRUE(sleep && wake);
  EXPECT_TRUE(std::holds_alternative<notification::Sleep>(*sleep));
  EXPECT_TRUE(std::holds_alternative<notification::Wake>(*wake));
}

TEST_F(Observer, ActivationsThatSendNothingStillRecordTheIdentity) {
  // No bundle identifier: absent in the slot; the snapshot depends only on the focused window.
  int64_t anonymous = fresh_pid();
  backend().add_application(anonymous, std::nullopt, "Anon");
  backend().add_window(anonymous, 1, "anon");
  backend().activate(anonymous, 1);
  auto w = next_window();
  EXPECT_EQ(w.bundle_identifier, std::nullopt);
  EXPECT_EQ(w.url, std::nullopt);
  EXPECT_EQ(w.executable_name, "Anon");
  ASSERT_TRUE(observed(Element::window(anonymous, 1), desktop::kTitleChanged));

  // Process id -1: the slots change, nothing is sent.
  backend().add_application(-1, "org.example.NoPid", "NoPid");
  backend().activate(-1, std::nullopt);
  expect_nothing(anonymous, 1);
  EXPECT_EQ(slot(macos::BUNDLE_IDENTIFIER()), "org.example.NoPid");

  // No focused window: the slots change, nothing is sent, the observers stay where they were,
  // and a title change there carries the new identity.
  int64_t empty = fresh_pid();
  backend().add_application(empty, "org.example.Empty", "Empty");
  backend().activate(empty, std::nullopt);
  expect_nothing(anonymous, 1);
  backend().set_title(anonymous, 1, "anon 2");
  auto moved = next_window();
  EXPECT_EQ(moved.title, "anon 2");
  EXPECT_EQ(moved.executable_name, "Empty");
  EXPECT_EQ(moved.bundle_identifier, "org.example.Empty");
}

// Nothing in front (no active window, or the display lost) is one snapshot with neither
// application nor title nor URL: the observers let go of the windows of before, and the next
// window in front, even the same one, is sent again.
TEST_F(Observer, NothingInFrontIsOneEmptySnapshot) {
  struct Case {
    const char* what;
    std::function<void()> hide, show_again;
  };
  int64_t pid = 0;
  const Case cases[] = {
      {"no active window", [&] { backend().deactivate(); }, [&] { backend().activate(pid, 1); }},
      {"the display lost", [&] { backend().set_display_lost(true); }, [&] { backend().set_display_lost(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pid = activate_app("com.google.Chrome", "Chrome", 1, "a page");
    nlohmann::json tree = {{"windows", {{{"activeTab", {{"URL", "https://example.org/a"}}}}}}};
    backend().set_script_tree("com.google.Chrome", tree);
    c.hide();
    auto nothing = next_window();
    EXPECT_EQ(nothing.title, std::nullopt);
    EXPECT_EQ(nothing.executable_name, std::nullopt);
    EXPECT_EQ(nothing.bundle_identifier, std::nullopt);
    EXPECT_EQ(nothing.url, std::nullopt);
    EXPECT_EQ(slot(macos::BUNDLE_IDENTIFIER()), std::nullopt);
    EXPECT_EQ(slot(macos::EXECUTABLE_NAME()), std::nullopt);
    EXPECT_TRUE(eventually_unobserved(Element::window(pid, 1), desktop::kTitleChanged));
    backend().set_title(pid, 1, "a page, changed");
    expect_nothing_from_the_handler();  // nothing watches the window
    c.hide();                           // said once
    expect_nothing_from_the_handler();
    c.show_again();
    auto back = next_window();
    EXPECT_EQ(back.title, "a page, changed");
    EXPECT_EQ(back.executable_name, "Chrome");
    EXPECT_EQ(back.url, "https://example.org/a");
    EXPECT_TRUE(observed(Element::window(pid, 1), desktop::kTitleChanged));
    backend().clear_script_tree("com.google.Chrome");
  }
  backend().set_display_lost(true);
  EXPECT_EQ(static_cast<desktop::Backend&>(backend()).untrusted_reason(), desktop::Untrusted::display_lost);
  EXPECT_FALSE(static_cast<desktop::Backend&>(backend()).is_process_trusted());
  next_window();
  backend().set_display_lost(false);
  next_window();
  EXPECT_EQ(static_cast<desktop::Backend&>(backend()).untrusted_reason(), std::nullopt);
}

// After a wake the window in front is sent at once, after the wake itself.
TEST_F(Observer, WakeSendsTheWindowInFrontAtOnce) {
  int64_t pid = activate_app("org.example.Notes", "Notes", 1, "todo");
  backend().sleep();
  backend().wake();
  auto sleep = next(), wake = next();
  ASSERT_TRUE(sleep && wake);
  EXPECT_TRUE(std::holds_alternative<notification::Sleep>(*sleep));
  EXPECT_TRUE(std::holds_alternative<notification::Wake>(*wake));
  auto front = next_window();
  EXPECT_EQ(front.title, "todo");
  EXPECT_EQ(front.executable_name, "Notes");
  expect_nothing(pid, 1);
}

// Two programs whose windows carry the same title: each switch is a snapshot of its own.
TEST_F(Observer, SwitchesBetweenWindowsOfTheSameTitleAreEachSent) {
  int64_t a = activate_app("org.example.TermA", "TermA", 1, "bash");
  int64_t b = fresh_pid();
  backend().add_application(b, "org.example.TermB", "TermB");
  backend().add_window(b, 1, "bash");
  backend().add_window(b, 2, "bash");
  for (auto [pid, name] : {std::pair{b, "TermB"}, std::pair{a, "TermA"}, std::pair{b, "TermB"}}) {
    backend().activate(pid, 1);
    auto w = next_window();
    EXPECT_EQ(w.title, "bash");
    EXPECT_EQ(w.executable_name, name);
    // The observer thread moves to each program before the next switch: a focus change sent
    // while it still watches an earlier one is dropped with that watch.
    ASSERT_TRUE(observed(Element::application(pid), desktop::kFocusedWindowChanged));
  }
  backend().focus_window(b, 2);  // another window of the same title in the same program
  EXPECT_EQ(next_window().title, "bash");
  expect_nothing(b, 2);
}

TEST_F(Observer, FocusChangeSendsOneSnapshotAndMovesTheTitleObserver) {
  int64_t pid = activate_app("org.example.Browser2", "Browser2", 1, "first");
  backend().add_window(pid, 2, "second");
  backend().focus_window(pid, 2);
  EXPECT_EQ(next_window().title, "second");
  ASSERT_TRUE(observed(Element::window(pid, 2), desktop::kTitleChanged));
  EXPECT_FALSE(backend().accessibility().is_observed(Element::window(pid, 1), desktop::kTitleChanged));
  backend().set_title(pid, 1, "first, changed");
  expect_nothing(pid, 2);
  backend().set_title(pid, 2, "second, changed");
  EXPECT_EQ(next_window().title, "second, changed");
  // One snapshot per change; the title is read when the callback runs, so of two quick changes
  // the second snapshot always carries the latest title.
  backend().set_title(pid, 2, "second");
  backend().set_title(pid, 2, "second, again");
  auto first = next_window().title;
  EXPECT_TRUE(first == "second" || first == "second, again");
  EXPECT_EQ(next_window().title, "second, again");
  expect_nothing(pid, 2);
}

TEST_F(Observer, AFailedApplicationRegistrationDropsTheWholePair) {
  int64_t old = activate_app("org.example.Old", "Old", 1, "old");
  int64_t pid = fresh_pid();
  backend().add_application(pid, "org.example.New", "New");
  backend().add_window(pid, 1, "new");
  backend().refuse_registration(pid, desktop::kFocusedWindowChanged, true);
  backend().activate(pid, 1);
  EXPECT_EQ(next_window().title, "new") << "the handler's own snapshot goes out regardless";
  // The observer thread takes the pair before it handles this change (see `expect_nothing`), so
  // its snapshot shows the pair dealt with; it comes only while the old window is still watched.
  backend().set_title(old, 1, "old 2");
  EXPECT_EQ(next_window().title, "old 2");
  EXPECT_FALSE(backend().accessibility().is_observed(Element::window(pid, 1), desktop::kTitleChanged));
  EXPECT_TRUE(backend().accessibility().is_observed(Element::window(old, 1), desktop::kTitleChanged));
  backend().refuse_registration(pid, desktop::kFocusedWindowChanged, false);
}

TEST_F(Observer, AFailedWindowRegistrationKeepsThePreviousWindowSide) {
  int64_t old = activate_app("org.example.Old2", "Old2", 1, "old");
  int64_t pid = fresh_pid();
  backend().add_application(pid, "org.example.New2", "New2");
  backend().add_window(pid, 1, "new");
  backend().refuse_registration(pid, desktop::kTitleChanged, true);
  backend().activate(pid, 1);
  EXPECT_EQ(next_window().title, "new");
  ASSERT_TRUE(observed(Element::application(pid), desktop::kFocusedWindowChanged));
  EXPECT_TRUE(backend().accessibility().is_observed(Element::window(old, 1), desktop::kTitleChanged));
  backend().refuse_registration(pid, desktop::kTitleChanged, false);
}

TEST_F(Observer, SecondHandlerIsFatal) {
  world();
  EXPECT_THROW(macos::WindowChangeHandler::init(world().backend), Panic);
}

// --- Snapshots and browser URLs -------------------------------------------------------------

TEST_F(Observer, BrowserUrlFollowsTheTableExactly) {
  nlohmann::json chrome_like = {{"windows",
                                 {{{"activeTab", {{"URL", "https://example.org/a"}}}},
                                  {{"activeTab", {{"URL", "https://example.org/second"}}}}}}};
  nlohmann::json safari = {{"windows", {{{"currentTab", {{"URL", "https://example.org/s"}}}}}}};
  backend().set_script_tree("com.google.Chrome", chrome_like);
  backend().set_script_tree("org.chromium.Chromium", chrome_like);
  backend().set_script_tree("com.google.chrome", chrome_like);
  backend().set_script_tree("com.google.Chrome.beta", chrome_like);
  backend().set_script_tree("org.example.NotABrowser", chrome_like);
  backend().set_script_tree("com.apple.Safari", safari);
  backend().set_script_tree("com.brave.Browser", {{"windows", nlohmann::json::array()}});
  backend().set_script_tree("com.vivaldi.Vivaldi", {{"windows", {{{"currentTab", {{"URL", "x"}}}}}}});
  backend().set_script_tree("com.operasoftware.Opera", {{"windows", {{{"activeTab", {{"URL", 5}}}}}}});

  struct Case {
    std::optional<std::string> bundle;
    std::optional<std::string> url;
  };
  std::vector<Case> cases = {
      {"com.google.Chrome", "https://example.org/a"},  // the first window's tab
      {"org.chromium.Chromium", "https://example.org/a"},
      {"com.apple.Safari", "https://example.org/s"},  // Safari reads "currentTab"
      {"com.google.chrome", std::nullopt},            // case differs
      {"com.google.Chrome.beta", std::nullopt},       // suffix
      {"org.example.NotABrowser", std::nullopt},
      {"com.brave.Browser", std::nullopt},           // no window open
      {"com.vivaldi.Vivaldi", std::nullopt},         // wrong tab property for it
      {"com.operasoftware.Opera", std::nullopt},     // URL not a string
      {"company.thebrowser.Browser", std::nullopt},  // no scripting object
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(macos::get_browser_url(backend().scripting(), c.bundle), c.url) << c.bundle.value_or("(none)");
}

TEST_F(Observer, SnapshotOfANullWindowCarriesIdentityAndUrl) {
  backend().set_script_tree("com.google.Chrome", {{"windows", {{{"activeTab", {{"URL", "https://a.test/"}}}}}}});
  int64_t pid = activate_app("com.google.Chrome", "Chrome", 1, "Tab one");
  (void)pid;
  macos::send_window(backend(), Element());
  auto w = next_window();
  EXPECT_EQ(w.title, std::nullopt);
  EXPECT_EQ(w.url, "https://a.test/");
  EXPECT_EQ(w.executable_name, "Chrome");
  EXPECT_EQ(w.bundle_identifier, "com.google.Chrome");
}

TEST_F(Observer, TitleChangeOfABrowserWindowCarriesTheFirstWindowsUrl) {
  backend().set_script_tree("com.apple.Safari", {{"windows", {{{"currentTab", {{"URL", "https://front.test/"}}}}}}});
  int64_t pid = fresh_pid();
  backend().add_application(pid, "com.apple.Safari", "Safari");
  backend().add_window(pid, 1, "Front");
  backend().add_window(pid, 2, "Back");
  backend().activate(pid, 2);
  auto w = next_window();
  EXPECT_EQ(w.title, "Back");
  EXPECT_EQ(w.url, "https://front.test/");
  ASSERT_TRUE(observed(Element::window(pid, 2), desktop::kTitleChanged));
  backend().set_title(pid, 2, std::nullopt);  // a window that lost its title
  auto untitled = next_window();
  EXPECT_EQ(untitled.title, std::nullopt);
  EXPECT_EQ(untitled.url, "https://front.test/");
}

TEST(Backend, Selection) {
  auto scripted = desktop::select_backend(true);
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(scripted->name(), "scripted");
  // Trust follows the scripted answer; the prompt is only counted.
  auto& s = static_cast<ScriptedBackend&>(*scripted);
  s.set_trusted(false);
  EXPECT_FALSE(scripted->is_process_trusted());
  EXPECT_FALSE(scripted->request_trust());
  EXPECT_EQ(s.trust_requests(), 1);
  s.set_idle_nanoseconds(8'500'000'000);
  EXPECT_EQ(scripted->hid().idle_nanoseconds(), 8'500'000'000u);
  s.fail_idle_reads("no idle time here");
  EXPECT_THROW(scripted->hid().idle_nanoseconds(), desktop::Error);

  // Without a display that answers there is no backend.
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  setenv("DISPLAY", ":239", 1);  // nothing listens there
  EXPECT_EQ(desktop::select_backend(false), nullptr);
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

// --- Through the tracker, on the scripted clock ---------------------------------------------

TEST_F(Observer, ScriptedDesktopDrivesTheTrackerOnItsFakeClock) {
  auto ctx = std::make_shared<shell::AppContext>();
  auto state = std::make_shared<AppState>(migrations::open_migrated_in_memory());
  ctx->managed.manage(state);
  ctx->events = std::make_shared<tracker_test::RecordingSink>();
  shell::AppHandle app(ctx);
  auto handle = [&](tracker::TrackerState& tracker) {
    auto message = next();
    ASSERT_TRUE(message.has_value());
    tracker::handle_notification(app, tracker, std::move(*message));
  };

  // Local days are those of TZ=Europe/Berlin, which the test main sets.
  backend().set_now(*local_time::parse_rfc3339("2024-05-01T23:59:50+02:00"));
  auto tracker = tracker::TrackerState::start();
  int64_t pid = fresh_pid();
  backend().add_application(pid, "org.example.Writer", "Writer");
  backend().add_window(pid, 1, "draft");
  backend().advance(5s);
  backend().activate(pid, 1);
  handle(tracker);  // the placeholder since the start (5 s) is not booked
  ASSERT_TRUE(observed(Element::window(pid, 1), desktop::kTitleChanged));
  backend().advance(12s);
  backend().set_title(pid, 1, "draft 2");
  handle(tracker);  // "draft" over local midnight: 12 s
  backend().advance(30s);
  backend().sleep();
  backend().wake();
  handle(tracker);  // the span current at sleep is stored up to the sleep: 30 s
  handle(tracker);
  handle(tracker);  // the window in front, read at the wake
  backend().advance(3s);
  backend().set_title(pid, 1, "draft 3");
  handle(tracker);  // "draft 2" since the wake: 3 s

  EXPECT_EQ(tracker_test::rows(*state->db.lock(),
                               "SELECT title, executable_name, date_from, date_to FROM triggers "
                               "ORDER BY id"),
            (std::vector<std::string>{
                "draft|Writer|2024-05-01 21:59:55+00:00|2024-05-01 22:00:07+00:00",
                "draft 2|Writer|2024-05-01 22:00:07+00:00|2024-05-01 22:00:37+00:00",
                "draft 2|Writer|2024-05-01 22:00:37+00:00|2024-05-01 22:00:40+00:00",
            }));
  EXPECT_EQ(tracker_test::rows(*state->db.lock(),
                               "SELECT seconds, date_created FROM daily_category_reports "
                               "WHERE category_id = 0 ORDER BY date_created"),
            (std::vector<std::string>{"5|2024-05-01", "40|2024-05-02"}));
  backend().set_now(local_time::now_local());
}
