/*
 * Tests the bridge from the Builder's plugin registration through permission checks to replies,
 * along with the built-in modules, event queues and the configured tray. Most tests build a
 * TestApp, which opens window "main", and then use its blocking call() to send a command as a
 * given Caller. Plugin commands pass the permission table first and only then reach a plugin or
 * built-in module. The app's own commands reach the router only from local pages of window "main".
 * Recording is a plugin that answers only "get" and "clear" and logs when it is destroyed, which
 * makes replacement and release visible.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app_fixture.hpp"

using namespace shell_test;

namespace {

class Recording : public Plugin {
 public:
  Recording(std::string name, std::string tag, std::vector<std::string>* log)
      : Plugin(std::move(name)), tag_(std::move(tag)), log_(log) {}
  // The log is shared with the test, so the log must outlive every Recording.
  ~Recording() override { log_->push_back("released " + tag_); }
  bool invoke(Invocation& call) override {
    // Returning false for any other command produces the not-found reply.
    if (call.command != "get" && call.command != "clear") return false;
    call.resolve(Reply::success(tag_ + ":" + call.command));
    return true;
  }

 private:
  std::string tag_;
  std::vector<std::string>* log_;
};

}  // namespace

TEST(Builder, KeepsOnePluginPerNameInTheFinalOrder) {
  std::vector<std::string> log;
  Builder b;
  for (auto name : {"notification", "dialog", "process", "updater", "os", "shell"}) {
    b.plugin(std::make_unique<Recording>(name, std::string(name) + "1", &log));
  }
  for (auto name : {"http", "shell", "store", "autostart"})
    b.plugin(std::make_unique<Recording>(name, std::string(name) + "2", &log));
  // Registering a name again drops the earlier plugin, and the name moves to its latest position:
  // "shell" now follows "http".
  EXPECT_EQ(b.plugin_names(), (std::vector<std::string>{"notification", "dialog", "process", "updater", "os", "http",
                                                        "shell", "store", "autostart"}));
  // Only the replaced plugin has been destroyed at this point; the others are still owned by the
  // Builder.
  EXPECT_EQ(log, std::vector<std::string>{"released shell1"});  // the first "shell" is released at once

  TestApp t(std::move(b));
  // "open" passes the permission table, but Recording does not answer it, so the bridge reports it
  // as not found instead of refused.
  EXPECT_EQ(t.call("plugin:shell|open").value, "Command plugin:shell|open not found");  // the second one serves
  EXPECT_EQ(t.call("plugin:store|get").value, "store2:get");
}

TEST(Bridge, PluginCallsAreCheckedBeforeTheyRun) {
  std::vector<std::string> log;
  Builder b;
  b.plugin(std::make_unique<Recording>("store", "store", &log));
  b.plugin(std::make_unique<Recording>("http", "http", &log));
  TestApp t(std::move(b));

  auto r = t.call("plugin:store|get");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, "store:get");

  struct Refused {
    const char* name;
    Caller caller;
  } refused[] = {
      {"plugin:store|clear", {"main", true}},  // not granted, although the plugin has it
      {"plugin:http|fetch", {"main", true}},   // registered, nothing granted
      {"plugin:store|get", {"other", true}},   // another window
      {"plugin:store|get", {"main", false}},   // a remote page in window "main"
      {"plugin:Store|get", {"main", true}},    // case
      {"plugin:webview|print", {"main", true}},
  };
  for (auto& c : refused) {
    auto reply = t.call(c.name, json::object(), c.caller);
    EXPECT_FALSE(reply.ok) << c.name;
    // The refusal text is the same for every reason, so a caller cannot tell a missing grant from
    // a wrong window or a remote page.
    EXPECT_EQ(reply.value, "Command " + std::string(c.name) + " not allowed by ACL");
  }
}

TEST(Bridge, OwnCommandsComeOnlyFromOwnPagesOfWindowMain) {
  TestApp t;
  auto r = t.call("echo", {{"a", 1}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, (json{{"a", 1}}));
  EXPECT_EQ(t.call("fail").value, "it failed");

  auto missing = t.call("no_such_command");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "Command no_such_command not found");

  t.own_calls.clear();
  // A remote page and another window are both turned away before the invoke handler runs.
  EXPECT_FALSE(t.call("echo", json::object(), Caller{"main", false}).ok);
  EXPECT_FALSE(t.call("echo", json::object(), Caller{"other", true}).ok);
  EXPECT_TRUE(t.own_calls.empty());  // the router never saw them
}

TEST(Bridge, BuiltInModules) {
  TestApp t;
  EXPECT_EQ(t.call("plugin:app|version").value, "0.17.26");
  EXPECT_EQ(t.call("plugin:app|name").value, "Ostrel");

  EXPECT_EQ(t.call("plugin:window|is_visible").value, true);
  EXPECT_TRUE(t.call("plugin:window|hide").ok);
  // The call without a label targets the calling window, which is why hiding "main" without naming
  // it shows up here.
  EXPECT_EQ(t.call("plugin:window|is_visible", {{"label", "main"}}).value, false);
  EXPECT_EQ(t.call("plugin:window|inner_size").value, (json{{"width", 1150}, {"height", 886}}));
  EXPECT_EQ(t.call("plugin:window|get_all_windows").value, json::array({"main"}));
  EXPECT_EQ(t.call("plugin:window|is_visible", {{"label", "nope"}}).value, "window not found: nope");
  // The main window grant lacks show, so the table refuses it before the window module sees it.
  EXPECT_EQ(t.call("plugin:window|show").value, "Command plugin:window|show not allowed by ACL");

  auto id = t.call("plugin:event|listen", {{"event", "updateData"}});
  ASSERT_TRUE(id.ok);
  auto& hub = t.app->runtime().events();
  EXPECT_TRUE(hub.has_listener("main", "updateData"));
  // Unlisten needs the id returned by listen, and it removes the listener from the hub.
  EXPECT_TRUE(t.call("plugin:event|unlisten", {{"event", "updateData"}, {"eventId", id.value}}).ok);
  EXPECT_FALSE(hub.has_listener("main", "updateData"));
  // An event name containing a space and a call without a name are both rejected.
  EXPECT_FALSE(t.call("plugin:event|listen", {{"event", "bad name!"}}).ok);
  EXPECT_FALSE(t.call("plugin:event|listen").ok);
}

TEST(Events, AreQueuedToEveryFrontEndQueueAndNeverDeliveredInline) {
  TestApp t;
  auto& hub = t.app->runtime().events();
  std::mutex m;
  std::vector<Event> got;
  // The queue callback may run on the thread of the emitter, including the detached one in
  // "later", so access to got is locked.
  hub.add_queue([&](const Event& e) {
    std::lock_guard l(m);
    got.push_back(e);
  });
  t.app->handle().emit("updateData");
  auto r = t.call("later");
  EXPECT_EQ(r.value, "done");
  std::lock_guard l(m);
  // "later" emits before it resolves, so by the time call() returns, both the direct emit and its
  // event have been queued.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "updateData");
  EXPECT_TRUE(got[0].payload.is_null());
  EXPECT_EQ(got[1].payload, 0);
  // A name with a space is rejected when the event is emitted.
  EXPECT_THROW(t.app->handle().emit("no spaces"), Error);
}

TEST(Bridge, TrayComesFromTheConfiguration) {
  TestApp t;
  // The tray with id "main" is the one configured in TestApp's context; no tray is created in this
  // test.
  auto tray = t.app->handle().tray_by_id("main");
  ASSERT_TRUE(tray);
  EXPECT_TRUE(tray->options().icon_as_template);
  EXPECT_FALSE(tray->options().title);
  std::vector<std::string> picked;
  tray->set_menu(
      {MenuItem::item("toggle", "Open Dashboard"), MenuItem::separator_item(), MenuItem::item("quit", "Quit")},
      [&](const AppHandle&, const std::string& id) { picked.push_back(id); });
  EXPECT_TRUE(tray->activate(t.app->handle(), "toggle"));
  // An id that is not in the menu returns false and does not reach the callback.
  EXPECT_FALSE(tray->activate(t.app->handle(), "other"));
  EXPECT_EQ(picked, std::vector<std::string>{"toggle"});
  // Duplicate item ids in one menu throw Error.
  EXPECT_THROW(tray->set_menu({MenuItem::item("a", "A"), MenuItem::item("a", "B")}, nullptr), Error);
  EXPECT_FALSE(t.app->handle().tray_by_id("other"));
}

TEST(Bridge, GrantedMenuPathAndTrayCommandsAnswerThatTheyAreNotSupported) {
  TestApp t;
  size_t seen = 0;
  const PermissionTable table = main_window_permissions();
  for (const auto& [name, records] : table.allowed()) {
    // "plugin:" is 7 characters long, so for "plugin:menu|new" the '|' sits at index 11 and the
    // substring from index 7 of length 4 gives "menu".
    std::string module = name.substr(7, name.find('|') - 7);  // after "plugin:"
    if (module != "menu" && module != "path" && module != "tray") continue;
    ++seen;
    SCOPED_TRACE(name);
    // The same arguments are sent to every command, and each answers with its own name plus " is
    // not supported here".
    auto r = t.call(name, json{{"path", "/tmp"}, {"id", "main"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, name + " is not supported here");
  }
  // 41 is the number of granted keys in the menu, path and tray modules of this table.
  EXPECT_EQ(seen, 41u);  // all that the table grants of the three
  // Not granted stays refused by the table, before any module sees it.
  EXPECT_EQ(t.call("plugin:menu|frobnicate").value, "Command plugin:menu|frobnicate not allowed by ACL");
}
