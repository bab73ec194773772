// End to end on a real X server: windows of other programs are activated, focused and
// retitled; the window observer and the tracker turn that into stored spans.
#include <gtest/gtest.h>

#include "desktop/x11/x11_backend.hpp"
#include "matcher/matcher.hpp"
#include "notification/notification.hpp"
#include "platforms/idle_duration.hpp"
#include "platforms/macos/window_observer.hpp"
#include "tracker/tracker.hpp"
#include "tracker/tracker_fixture.hpp"
#include "x11/xvfb.hpp"

using namespace std::chrono_literals;
using namespace ostrel;
using desktop::Element;

namespace {

class X11Tracking : public tracker_test::DatabaseTest {
 protected:
  void SetUp() override {
    X11_TEST_START_SESSION(session);
    client = session.client.get();
    client->set_supported(true);
    desktop::x11::Options options;
    options.display_name = session.server->name();
    options.watch_sleep = false;
    backend = desktop::x11::make_x11_backend(options);
    ASSERT_NE(backend, nullptr);
    desktop::install(backend);
    platforms::IDLE_DURATION.store(0);
    while (notification::CHANNEL().try_receive()) {
    }
  }
  void TearDown() override { desktop::install(nullptr); }

  // Handles the one message the last action caused (the next `let_a_second_pass` shows that no
  // second one follows). Generous: a loaded runner can take seconds to hand it over.
  void handle_next() {
    auto message = notification::CHANNEL().receive_for(20s);
    ASSERT_TRUE(message.has_value()) << "no message from the observer";
    // The test's X server never sees input, so its idle time says nobody is there and the tracker
    // would hold every span back; these cases are about recording, with the user present.
    if (auto* window = std::get_if<notification::Window>(&*message)) window->since_input.reset();
    tracker::handle_notification(app, state_, std::move(*message));
  }
  bool observed(const Element& element, const char* notification) {
    for (int i = 0; i < 2000; ++i) {
      if (backend->accessibility().is_observed(element, notification)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Every recorded span lasts at least one second. Nothing may arrive meanwhile: the changes
  // before have sent all they should, and that second is time enough for any extra message.
  static void let_a_second_pass() {
    std::this_thread::sleep_for(1100ms);
    EXPECT_FALSE(notification::CHANNEL().try_receive().has_value()) << "a message no change called for";
  }

  x11_test::Session session;
  x11_test::XClient* client = nullptr;
  std::shared_ptr<desktop::x11::X11Desktop> backend;
  tracker::TrackerState state_;
};

}  // namespace

TEST_F(X11Tracking, RealWindowsBecomeStoredSpans) {
  int64_t keyword_id = 0;
  {
    auto db = db_guard();
    db->prepare("INSERT INTO keywords(keyword, is_productive) VALUES ('zebracode', 1)").run();
    keyword_id = db->last_insert_rowid();
    db->prepare(
          "INSERT INTO category_keywords(category_id, keyword_id) "
          "SELECT MIN(id), ?1 FROM categories WHERE id > 1")
        .bind_all(keyword_id)
        .run();
  }
  matcher::generate_matcher(app.state<AppState>());
  auto handler = platforms::macos::WindowChangeHandler::init(backend);
  state_ = tracker::TrackerState::start();

  const long editor_pid = 7001, box_pid = 7002;
  Window editor = client->create("zedit", "Zedit", editor_pid, "zebracode");
  Window box = client->create("qbox", "Qbox", box_pid, "qshell");
  Window box2 = client->create("qbox", "Qbox", box_pid, "qview");
  Window ours = client->create("ostrel", "Ostrel", ::getpid(), "Dashboard");

  let_a_second_pass();
  client->activate(editor);  // closes the placeholder span that began with the tracker
  handle_next();
  ASSERT_TRUE(observed(Element::window(editor_pid, editor), desktop::kTitleChanged));

  let_a_second_pass();
  client->set_title(editor, "zebracode 2");  // a title change within the window
  handle_next();

  // The program's own window in front sends nothing, and the editor's span runs on; setting the
  // same title again is no change (the second below shows that neither sent anything).
  client->activate(ours);
  client->set_title(editor, "zebracode 2");

  let_a_second_pass();
  client->activate(box);  // another application
  handle_next();
  ASSERT_TRUE(observed(Element::application(box_pid), desktop::kFocusedWindowChanged));

  let_a_second_pass();
  client->activate(box2);  // another window of the same application: a focus change
  handle_next();
  ASSERT_TRUE(observed(Element::window(box_pid, box2), desktop::kTitleChanged));

  let_a_second_pass();
  client->set_title(box2, "qview 2");  // the title observer moved to the newly focused window
  handle_next();
  EXPECT_FALSE(notification::CHANNEL().receive_for(300ms).has_value()) << "a second message for one change";

  EXPECT_EQ(rows("SELECT title, url, bundle_identifier, executable_name FROM triggers ORDER BY id"),
            (std::vector<std::string>{
                "zebracode|NULL|zedit|Zedit",
                "zebracode 2|NULL|zedit|Zedit",
                "qshell|NULL|qbox|Qbox",
                "qview|NULL|qbox|Qbox",
            }));
  EXPECT_EQ(rows("SELECT trigger_id FROM trigger_keywords WHERE keyword_id = " + std::to_string(keyword_id) +
                 " ORDER BY trigger_id"),
            (std::vector<std::string>{"1", "2"}));
  for (const auto& seconds : rows("SELECT CAST(strftime('%s', date_to) AS INTEGER) - "
                                  "CAST(strftime('%s', date_from) AS INTEGER) FROM triggers"))
    EXPECT_GE(std::stoll(seconds), 1) << "every stored span lasted at least a second";
  EXPECT_EQ(rows("SELECT seconds >= 2 FROM daily_keyword_reports WHERE keyword_id = " + std::to_string(keyword_id)),
            (std::vector<std::string>{"1"}));
  EXPECT_EQ(sink->events.size(), 4u) << "one newWindowData per recorded span";
  EXPECT_EQ(state_.current.title, "qview 2");
}
