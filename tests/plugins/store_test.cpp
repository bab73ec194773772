#include <sys/stat.h>

#include <map>

#include "base/sqlite.hpp"
#include "plugin_fixture.hpp"
#include "shell/settings_store.hpp"

using namespace plugins_test;

namespace {

// The path of the store the core also opens; calls may name a store by this path or by the rid
// that load returns.
const json kSettings = {{"path", ".settings"}};

// json::update copies each key of `extra` over `base`, so an extra path would replace the one in
// kSettings.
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
  // No rid here: the path alone finds the same store, and a missing key answers null.
  EXPECT_EQ(app.ok("plugin:store|get", with(kSettings, {{"key", "donationPopupCompleted"}})), nullptr);
  app.ok("plugin:store|set", with(kSettings, {{"rid", rid}, {"key", "donationPopupCompleted"}, {"value", true}}));
  EXPECT_EQ(app.handle().store()->get("donationPopupCompleted"), json(true)) << "the core reads the same map";
  EXPECT_FALSE(fs::exists(app.dir / ".settings")) << "nothing is written before a save";
  app.ok("plugin:store|save", with(kSettings, {{"rid", rid}}));

  // A new process: a fresh collection reads the file.
  StoreCollection restarted(app.dir);
  // A separate collection on the same directory reads what save wrote, standing in for the next
  // start.
  auto store = restarted.open(".settings");
  EXPECT_EQ(store->get("is_data_collection_enabled"), json(true));
  EXPECT_EQ(store->get("donationPopupCompleted"), json(true));

  // delete answers whether the key was there: true the first time, false once it is gone.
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
  // Three changes in call order: the interface's set, the core's set and the interface's delete;
  // load raises none.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].payload["key"], "donationPopupCompleted");
  EXPECT_EQ(changes[0].payload["value"], true);
  EXPECT_EQ(changes[0].payload["path"], ".settings");
  EXPECT_EQ(changes[1].payload["key"], "is_data_collection_enabled");
  // A delete is announced with exists false instead of a value.
  EXPECT_EQ(changes[2].payload["exists"], false);
}

TEST(StorePlugin, BadCallsAreRefusedAndChangeNothing) {
  PluginApp app;
  app.ok("plugin:store|set", with(kSettings, {{"key", "k"}, {"value", 1}}));
  // Paths that climb out, are absolute or empty, name the directory itself, or end in a separator
  // are refused at load.
  for (std::string path : {"../outside", "/etc/passwd", "a/../../b", "", ".", "dir/"}) {
    EXPECT_NE(app.error("plugin:store|load", {{"path", path}}).find("invalid store path"), std::string::npos) << path;
  }
  // rid 999 was never handed out by load.
  EXPECT_NE(app.error("plugin:store|get", {{"rid", 999}, {"key", "k"}}).find("no store"), std::string::npos);
  EXPECT_NE(app.error("plugin:store|get", {{"key", "k"}}).find("`rid` or `path`"), std::string::npos);
  EXPECT_NE(app.error("plugin:store|set", with(kSettings, {{"key", "k"}})).find("`value`"), std::string::npos);
  // A key that is a number, not a string, is refused.
  EXPECT_NE(app.error("plugin:store|set", with(kSettings, {{"key", 3}, {"value", 1}})).find("`key`"),
            std::string::npos);
  // Granted are load, get, set, save and delete only.
  EXPECT_EQ(app.error("plugin:store|clear", kSettings), "Command plugin:store|clear not allowed by ACL");
  // The value set before the refused calls is still 1, so none of them changed the store.
  EXPECT_EQ(app.handle().store()->get("k"), json(1));
}

TEST(StorePlugin, StoresNeverLandOnTheProgramsOwnFiles) {
  PluginApp app;
  // The program's own files, as a running instance keeps them.
  {
    // A real database in WAL mode, which must still open and read correctly after all the refused
    // calls.
    auto db = ostrel::sqlite::Connection::open((app.dir / ".sqlite3").string());
    db.execute_batch(
        "PRAGMA journal_mode = WAL; CREATE TABLE keywords(keyword TEXT);"
        "INSERT INTO keywords VALUES ('k');");
  }
  write_file(app.dir / "bridge-token", "secret");
  write_file(app.dir / "instance.lock", "");
  write_file(app.dir / ".span-journal", "{\"n\":1}\n");
  fs::create_directories(app.dir / "webview");
  // Snapshot of every regular file under the data directory, keyed by relative path, with its
  // contents.
  auto before = [&] {
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(app.dir))
      if (e.is_regular_file()) files[e.path().lexically_relative(app.dir).string()] = read_file(e.path());
    return files;
  };
  auto kept = before();

  // The names cover the program's own files, temporary and import files beside them, the webview
  // folder, and a root file other than .settings. They also cover the stores folder itself, a
  // temporary inside it, and a path back out of it. All three commands must refuse each one with
  // the path quoted in the error.
  for (std::string path : {".sqlite3", ".sqlite3-wal", ".sqlite3-shm", ".sqlite3-journal", "bridge-token",
                           "instance.lock", ".span-journal", ".import-a1B2c3", ".settings.tmp", "webview/data",
                           "prefs.json", "stores", "stores/prefs.json.tmp", "stores/../.sqlite3"}) {
    json args = {{"path", path}, {"key", "k"}, {"value", "JSON, not a database"}};
    for (const char* command : {"plugin:store|load", "plugin:store|set", "plugin:store|save"}) {
      auto err = app.error(command, args);
      EXPECT_NE(err.find("invalid store path \"" + path + "\""), std::string::npos)
          << command << " " << path << ": " << err;
    }
  }
  EXPECT_EQ(before(), kept) << "nothing in the data directory changed";
  // The database still opens and its row reads back.
  auto db = ostrel::sqlite::Connection::open((app.dir / ".sqlite3").string());
  auto st = db.prepare("SELECT keyword FROM keywords");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.column_text(0), "k");
}

TEST(StorePlugin, TheInterfacesOwnStoresArePrivate) {
  PluginApp app;
  // With umask 022 a plain folder comes out 0755 and a plain file 0644, so 0700 and 0600 below
  // show the modes are set on purpose.
  mode_t old_mask = ::umask(022);  // the usual mask, under which plain folders come out 0755
  json nested = {{"path", "stores/ui/prefs.json"}};
  app.ok("plugin:store|set", with(nested, {{"key", "theme"}, {"value", "dark"}}));
  app.ok("plugin:store|save", nested);
  // Saved JSON is compact, with no spaces and no trailing newline.
  EXPECT_EQ(read_file(app.dir / "stores" / "ui" / "prefs.json"), R"({"theme":"dark"})");
  app.ok("plugin:store|set", with(kSettings, {{"key", "donationPopupCompleted"}, {"value", true}}));
  app.ok("plugin:store|save", kSettings);
  EXPECT_TRUE(fs::exists(app.dir / ".settings")) << "the shared store stays where the core reads it";
  // Expected permission bits for the interface's folders and file and for the shared store.
  struct Case {
    fs::path path;
    unsigned mode;
  } cases[] = {{app.dir / "stores", 0700},
               {app.dir / "stores" / "ui", 0700},
               {app.dir / "stores" / "ui" / "prefs.json", 0600},
               {app.dir / ".settings", 0600}};
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat(c.path.c_str(), &st), 0) << c.path;
    // Only the permission bits are compared; the file type bits are masked off.
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.path;
  }
  ::umask(old_mask);
}
