#include "plugin_fixture.hpp"

using namespace plugins_test;

namespace {

const json kSettings = {{"path", ".settings"}};

json with(json base, json extra) {
  base.update(extra);
  return base;
}

}  // namespace

TEST(StorePlugin, CoreAndInterfaceShareOneMapAndSavesSurviveARestart) {
  PluginApp app;
  // The core opens the store first and sets its flag in memory only.
  app.handle().store()->set("is_data_collection_enabled", true);
  json rid = app.ok("plugin:store|load", kSettings);
  ASSERT_TRUE(rid.is_number_integer());
  EXPECT_EQ(app.ok("plugin:store|load", kSettings), rid) << "one resource per file";

  // The interface sees the core's value without a file in between, and adds its own key.
  EXPECT_EQ(app.ok("plugin:store|get", with(kSettings, {{"rid", rid}, {"key", "is_data_collection_enabled"}})), true);
  EXPECT_EQ(app.ok("plugin:store|get", with(kSettings, {{"key", "donationPopupCompleted"}})), nullptr);
  app.ok("plugin:store|set", with(kSettings, {{"rid", rid}, {"key", "donationPopupCompleted"}, {"value", true}}));
  EXPECT_EQ(app.handle().store()->get("donationPopupCompleted"), json(true)) << "the core reads the same map";
  EXPECT_FALSE(fs::exists(app.dir / ".settings")) << "nothing is written before a save";
  app.ok("plugin:store|save", with(kSettings, {{"rid", rid}}));

  // A new process: a fresh collection reads the file.
  StoreCollection restarted(app.dir);
  auto store = restarted.open(".settings");
  EXPECT_EQ(store->get("is_data_collection_enabled"), json(true));
  EXPECT_EQ(store->get("donationPopupCompleted"), json(true));

  EXPECT_EQ(app.ok("plugin:store|delete", with(kSettings, {{"key", "donationPopupCompleted"}})), true);
  EXPECT_EQ(app.ok("plugin:store|delete", with(kSettings, {{"key", "donationPopupCompleted"}})), false);
  EXPECT_EQ(restarted.open(".settings")->get("donationPopupCompleted"), json(true)) << "a delete is not a save";
}

TEST(StorePlugin, ChangesFromCoreAndInterfaceAreAnnounced) {
  PluginApp app;
  app.ok("plugin:store|load", kSettings);
  app.ok("plugin:store|set", with(kSettings, {{"key", "donationPopupCompleted"}, {"value", true}}));
  app.handle().store()->set("is_data_collection_enabled", false);
  app.ok("plugin:store|delete", with(kSettings, {{"key", "donationPopupCompleted"}}));

  auto changes = app.events_named("store://change");
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].payload["key"], "donationPopupCompleted");
  EXPECT_EQ(changes[0].payload["value"], true);
  EXPECT_EQ(changes[0].payload["path"], ".settings");
  EXPECT_EQ(changes[1].payload["key"], "is_data_collection_enabled");
  EXPECT_EQ(changes[2].payload["exists"], false);
}

TEST(StorePlugin, BadCallsAreRefusedAndChangeNothing) {
  PluginApp app;
  app.ok("plugin:store|set", with(kSettings, {{"key", "k"}, {"value", 1}}));
  for (std::string path : {"../outside", "/etc/passwd", "a/../../b", "", ".", "dir/"}) {
    EXPECT_NE(app.error("plugin:store|load", {{"path", path}}).find("invalid store path"), std::string::npos) << path;
  }
  EXPECT_NE(app.error("plugin:store|get", {{"rid", 999}, {"key", "k"}}).find("no store"), std::string::npos);
  EXPECT_NE(app.error("plugin:store|get", {{"key", "k"}}).find("`rid` or `path`"), std::string::npos);
  EXPECT_NE(app.error("plugin:store|set", with(kSettings, {{"key", "k"}})).find("`value`"), std::string::npos);
  EXPECT_NE(app.error("plugin:store|set", with(kSettings, {{"key", 3}, {"value", 1}})).find("`key`"), std::string::npos);
  // Granted are load, get, set, save and delete only.
  EXPECT_EQ(app.error("plugin:store|clear", kSettings), "Command plugin:store|clear not allowed by ACL");
  EXPECT_EQ(app.handle().store()->get("k"), json(1));
}
