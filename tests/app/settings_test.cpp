/*
 * Checks load_data_collection_flag, which reads is_data_collection_enabled through the app's
 * shared settings store, and SettingsStore itself: an in-memory map, change callbacks and saving
 * to disk. Loading never writes the file. Only a JSON true turns the flag on, and a file that
 * cannot be read as a JSON object counts as empty, with false put into the map. Saving writes
 * compact JSON through a temporary "path.tmp" file with mode 0600, creates missing parent
 * directories and throws std::system_error on failure. A failed save leaves the earlier file as it
 * was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "main/settings_flag.hpp"
#include "shell/settings_store.hpp"

using namespace ostrel;
using nlohmann::json;

namespace {

class SettingsFlag : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / ".settings"; }
  // The placeholder state is enough here: these tests use only the settings store, kept as
  // ".settings" under dir_.
  shell::AppHandle app() { return apptest::make_app(dir_.path(), AppState::placeholder()); }
  apptest::TempDir dir_;
};

TEST_F(SettingsFlag, MissingFileReadsFalseAndInsertsTheKeyWithoutSaving) {
  auto a = app();
  EXPECT_FALSE(app::load_data_collection_flag(a));
  // The key is added to the map in memory with false, yet no file is created.
  EXPECT_EQ(a.store()->get("is_data_collection_enabled"), json(false));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

struct StoredValue {
  const char* what;
  std::string file_text;
  bool flag;
  // A valid object keeps whatever value it stored, even a non-boolean. Any unparsable or
  // non-object file leaves false.
  std::optional<json> kept;  // the key's value in the map afterwards
};

class StoredValues : public SettingsFlag, public ::testing::WithParamInterface<StoredValue> {};

TEST_P(StoredValues, OnlyABooleanCounts) {
  const auto& c = GetParam();
  apptest::write_file(file(), c.file_text);
  auto a = app();
  EXPECT_EQ(app::load_data_collection_flag(a), c.flag);
  EXPECT_EQ(a.store()->get("is_data_collection_enabled"), c.kept);
  // The file is compared byte for byte, so loading does not rewrite it even when the key was added
  // or its value ignored.
  EXPECT_EQ(apptest::read_file(file()), c.file_text) << "loading never writes";
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoredValues,
    ::testing::Values(StoredValue{"true", R"({"is_data_collection_enabled":true})", true, json(true)},
                      StoredValue{"false", R"({"donationPopupCompleted":true,"is_data_collection_enabled":false})",
                                  false, json(false)},
                      StoredValue{"string", R"({"is_data_collection_enabled":"true"})", false, json("true")},
                      StoredValue{"number", R"({"is_data_collection_enabled":1})", false, json(1)},
                      StoredValue{"null", R"({"is_data_collection_enabled":null})", false, json(nullptr)},
                      StoredValue{"malformed", R"({"is_data_collection_enabled":tru)", false, json(false)},
                      StoredValue{"not an object", R"([true])", false, json(false)},
                      // Copying or writing such a value would run the stack out: refused as malformed.
                      StoredValue{"nested too deep",
                                  R"({"is_data_collection_enabled":true,"x":)" + std::string(100000, '[') +
                                      std::string(100000, ']') + "}",
                                  false, json(false)},
                      StoredValue{"empty", "", false, json(false)}),
    [](const auto& info) {
      std::string n = info.param.what;
      // Test names may hold only letters, digits and underscores, so "not an object" becomes
      // "not_an_object".
      for (auto& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST_F(SettingsFlag, MalformedFileIsReplacedByTheKeysInMemoryAtTheNextSave) {
  apptest::write_file(file(), "{\"donationPopupCompleted\": true, oops");
  auto a = app();
  EXPECT_FALSE(app::load_data_collection_flag(a));
  // The user switches data collection on.
  a.store()->set("is_data_collection_enabled", true);
  a.store()->save();
  // donationPopupCompleted is lost. The unparsable file left only the flag in the map, and save
  // writes the map without merging the old file.
  EXPECT_EQ(apptest::read_file(file()), R"({"is_data_collection_enabled":true})");
}

TEST_F(SettingsFlag, TheFileIsReadOnceAndTheMapIsShared) {
  apptest::write_file(file(), R"({"is_data_collection_enabled":true})");
  auto a = app();
  EXPECT_TRUE(app::load_data_collection_flag(a));
  apptest::write_file(file(), R"({"is_data_collection_enabled":false})");
  // The second load still returns true, because the app handle reads the file once and keeps the
  // map.
  EXPECT_TRUE(app::load_data_collection_flag(a)) << "later opens use the map in memory";
  // store() without a name and store(".settings") return the same object.
  EXPECT_EQ(a.store().get(), a.store(".settings").get());
}

TEST(SettingsStore, SaveWritesCompactPrivateFileThroughARename) {
  apptest::TempDir dir;
  auto path = dir.path() / "nested" / "deeper" / ".settings";
  shell::SettingsStore store(path);
  std::vector<std::pair<std::string, std::optional<json>>> changes;
  store.on_change([&](const std::string& k, const std::optional<json>& v) { changes.emplace_back(k, v); });
  // These three calls give three callbacks. erase reports an empty optional, while setting null
  // reports json null.
  store.set("a", json::array({1, "x"}));
  store.set("b", nullptr);
  store.erase("b");
  store.save();  // creates the missing directories
  // The output is compact with no spaces, and b is absent after the erase.
  EXPECT_EQ(apptest::read_file(path), R"({"a":[1,"x"]})");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[2].first, "b");
  EXPECT_FALSE(changes[2].second.has_value());

  // A new store reads the saved file when it is constructed.
  shell::SettingsStore reread(path);
  EXPECT_EQ(reread.get("a"), json::array({1, "x"}));
}

TEST(SettingsStore, FailedSaveThrowsAndLeavesTheOldFile) {
  apptest::TempDir dir;
  auto path = dir.path() / ".settings";
  apptest::write_file(path, R"({"kept":true})");
  shell::SettingsStore store(path);
  store.set("kept", false);
  // The temporary file cannot be made: a directory stands in its place.
  std::filesystem::create_directory(path.string() + ".tmp");
  EXPECT_THROW(store.save(), std::system_error);
  EXPECT_EQ(apptest::read_file(path), R"({"kept":true})");

  // "plain" is a regular file, so the parent directories cannot be created and save throws.
  shell::SettingsStore blocked(dir.path() / "plain" / ".settings");
  apptest::write_file(dir.path() / "plain", "a file, not a directory");
  EXPECT_THROW(blocked.save(), std::system_error);
}

TEST(SettingsStore, ConcurrentSavesNeverLeaveAHalfWrittenFile) {
  apptest::TempDir dir;
  auto path = dir.path() / ".settings";
  shell::SettingsStore store(path);
  std::vector<std::thread> threads;
  // Four threads each set their own key 50 times, with lengths from 100 to 443, and save after
  // every set.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        store.set("k" + std::to_string(t), std::string(static_cast<size_t>(100 + i * 7), 'x'));
        store.save();
      }
    });
  }
  for (auto& th : threads) th.join();
  // A torn or interleaved file would fail to parse. Matching entries() needs the last file written
  // to hold every thread's final value.
  auto saved = json::parse(apptest::read_file(path));
  EXPECT_EQ(saved, store.entries());
}

}  // namespace
