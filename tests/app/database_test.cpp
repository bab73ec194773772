/*
 * Checks where the data directory lands for each environment, that created directories are
 * private, and that the database is opened, migrated once and set up. It also checks that a newer
 * schema is refused without change, and that the placeholder state holds an empty database and
 * empty matchers until a real connection is swapped in.
 */
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "app_fixture.hpp"
#include "main/database.hpp"

using namespace ostrel;

namespace {

unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // Keeps only the permission bits and drops the file type, so a directory reads as 0700.
  return st.st_mode & 07777;
}

// Returns column 0 of the first row; an empty result fails the test.
int64_t scalar(sqlite::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.step());
  return st.column_int64(0);
}

struct EnvCase {
  const char* what;
  std::map<std::string, std::string> env;
  std::string expected;            // empty: no location
  std::string data_dir_setting{};  // the outside setting's override, if not empty
};

class DataDirLocation : public ::testing::TestWithParam<EnvCase> {};

TEST_P(DataDirLocation, FollowsTheEnvironment) {
  const auto& c = GetParam();
  // Stands in for the environment: a name missing from the case's map reads as null, as if unset.
  auto lookup = [&](const char* name) -> const char* {
    auto it = c.env.find(name);
    return it == c.env.end() ? nullptr : it->second.c_str();
  };
  OutsideSettings settings;
  settings.set(outside::kDataDir, c.data_dir_setting);
  EXPECT_EQ(app::data_dir_location(settings, lookup), std::filesystem::path(c.expected));
}

// The override case expects the setting's path as given, trailing slash kept, ahead of both
// variables.
INSTANTIATE_TEST_SUITE_P(
    Env, DataDirLocation,
    ::testing::Values(
        EnvCase{"home", {{"HOME", "/home/ann"}}, "/home/ann/.local/share/net.fernwhirl.Ostrel"},
        EnvCase{"xdg", {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/ann"}}, "/data/ann/net.fernwhirl.Ostrel"},
        EnvCase{"relative_xdg_is_ignored",
                {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}},
                "/home/ann/.local/share/net.fernwhirl.Ostrel"},
        EnvCase{"empty_xdg_is_ignored",
                {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}},
                "/home/ann/.local/share/net.fernwhirl.Ostrel"},
        EnvCase{"override", {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/x"}}, "/srv/ostrel/", "/srv/ostrel/"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DataDir, CreatedWithItsParentsPrivateToTheUser) {
  apptest::TempDir tmp;
  auto dir = tmp.path() / "share" / "net.fernwhirl.Ostrel";
  app::ensure_private_directory(dir, false);
  EXPECT_EQ(mode_of(tmp.path() / "share"), 0700u);
  EXPECT_EQ(mode_of(dir), 0700u);
  // An existing directory is the normal case; the app's own is made private when too open, a
  // directory the user named is left alone.
  ::chmod(dir.c_str(), 0755);
  app::ensure_private_directory(dir, false);
  EXPECT_EQ(mode_of(dir), 0755u);
  app::ensure_private_directory(dir, true);
  EXPECT_EQ(mode_of(dir), 0700u);

  apptest::write_file(tmp.path() / "plain", "x");
  try {
    // A path below a regular file cannot be created; the error carries the path and the system's
    // reason.
    app::ensure_private_directory(tmp.path() / "plain" / "sub", true);
    FAIL();
  } catch (const app::DataDirError& e) {
    EXPECT_NE(std::string(e.what()).find("plain/sub: Not a directory"), std::string::npos) << e.what();
  }
  // A regular file at the path itself is refused too.
  EXPECT_THROW(app::ensure_private_directory(tmp.path() / "plain", true), app::DataDirError);
}

TEST(OpenDatabase, CreatesAndMigratesThePrivateFileAndReopensWithoutMigrating) {
  apptest::TempDir tmp;
  {
    auto db = app::open_database(tmp.path());
    EXPECT_EQ(db.user_version(), 21);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM keywords"), 298);
    EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(scalar(db, "PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(scalar(db, "PRAGMA temp_store"), 2);   // MEMORY
    auto st = db.prepare("PRAGMA journal_mode");
    st.step();
    EXPECT_EQ(st.column_text(0), "wal");
    // Both the database and its write-ahead log are readable only by the user.
    EXPECT_EQ(mode_of(tmp.path() / ".sqlite3"), 0600u);
    EXPECT_EQ(mode_of(tmp.path() / ".sqlite3-wal"), 0600u);
    // This row must survive the reopen below.
    db.execute_batch("INSERT INTO categories (name) VALUES ('Mine')");
  }
  // A second start: scripts that would fail if run show that none runs.
  std::vector<migrations::MigrationEntry> poisoned(21, {"NOT SQL", "", "x"});
  auto db = app::open_database(tmp.path(), poisoned);
  EXPECT_EQ(scalar(db, "SELECT id FROM categories WHERE name = 'Mine'"), 25);
}

TEST(OpenDatabase, DatabaseAheadOfTheProgramFailsAndKeepsItsContent) {
  apptest::TempDir tmp;
  {
    auto db = sqlite::Connection::open((tmp.path() / ".sqlite3").string());
    // A version above the 21 the migrations reach.
    db.execute_batch("CREATE TABLE t (x); INSERT INTO t VALUES (7); PRAGMA user_version = 22;");
  }
  EXPECT_THROW(app::open_database(tmp.path()), migrations::MigrationError);
  auto db = sqlite::Connection::open((tmp.path() / ".sqlite3").string());
  EXPECT_EQ(db.user_version(), 22);
  // The single table left shows the failed open neither added tables nor dropped the row.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sqlite_master"), 1);
  EXPECT_EQ(scalar(db, "SELECT x FROM t"), 7);
}

TEST(OpenDatabase, MissingDirectoryFailsWithTheDatabaseError) {
  apptest::TempDir tmp;
  try {
    // The missing directory is not created here; the open fails with SQLite's own message.
    app::open_database(tmp.path() / "missing");
    FAIL();
  } catch (const sqlite::Error& e) {
    EXPECT_EQ(std::string(e.what()), "unable to open database file");
  }
}

TEST(Placeholder, EmptyDatabaseAutomataAndMapFlagOff) {
  auto state = AppState::placeholder();
  EXPECT_FALSE(state->data_collection_enabled.load());
  EXPECT_EQ(state->url_matcher.read()->pattern_count(), 0u);
  EXPECT_TRUE(state->title_matcher.read()->find_all("anything at all").empty());
  EXPECT_TRUE(state->executable_name_matcher.read()->find_all("").empty());
  EXPECT_TRUE(state->keyword_map.read()->empty());
}

TEST(SwapDatabase, ReplacesThePlaceholderUnderTheLock) {
  auto state = AppState::placeholder();
  {
    auto db = state->db.lock();
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master"), 0) << "the placeholder has no tables";
  }
  apptest::TempDir tmp;
  // The freshly opened, migrated connection replaces the empty one, and the next lock yields it.
  app::swap_database(*state, app::open_database(tmp.path()));
  auto db = state->db.lock();
  EXPECT_EQ(db->user_version(), 21);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM categories"), 23);
}

}  // namespace
