// Database export and import through the online backup, and the crash-record export.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/fakes.hpp"
#include "commands/utils/utils.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

// A database file at the latest level with one keyword of its own.
void make_database_file(const std::filesystem::path& p, const std::string& keyword) {
  // Opened by path, so the result is a real file that the dialog fake can hand to a command.
  auto conn = sqlite::Connection::open(p.string());
  migrations::bring_to_latest(conn);
  conn.prepare("INSERT INTO keywords(keyword) VALUES (?1)").bind(1, keyword).run();
  // Moves everything from the write-ahead log into the main file and empties the log, so the data
  // does not depend on a -wal file beside it.
  conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
}

class DatabaseFiles : public ::testing::Test {
 protected:
  // Each test gets a fresh harness with its own temporary folder, dialog fake and event recorder.
  CommandHarness h;
};

TEST_F(DatabaseFiles, CancelledDialogsChangeNothing) {
  auto before = h.snapshot();
  // No answer is queued, so the dialog fake behaves as cancelled and both commands answer null.
  EXPECT_TRUE(h.ok("export_database").is_null());
  EXPECT_TRUE(h.ok("import_database").is_null());
  // Both commands opened their dialog, yet neither changed data or emitted an event.
  EXPECT_EQ(h.dialogs->opened(), 2);
  EXPECT_EQ(h.snapshot(), before);
  EXPECT_TRUE(h.events->events().empty());
}

TEST_F(DatabaseFiles, ExportWritesTheLiveDataAndReplacesAnExistingFile) {
  h.exec("INSERT INTO categories(name) VALUES ('Exported');");
  auto target = h.dir / "copy.sqlite3";
  // The target already holds a database with a keyword the live data lacks; after the export it
  // must be gone.
  make_database_file(target, "only in the old file");
  h.dialogs->answer(target);
  // A successful export answers the chosen path.
  EXPECT_EQ(h.ok("export_database"), target.string());
  EXPECT_FALSE(h.dialogs->saw_db_locked());

  auto copy = sqlite::Connection::open(target.string());
  auto st = copy.prepare(
      "SELECT (SELECT count(*) FROM categories WHERE name = 'Exported'), "
      "(SELECT count(*) FROM keywords WHERE keyword = 'only in the old file'), "
      "(SELECT count(*) FROM keywords)");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.column_int64(0), 1);
  // The old file's keyword is gone, and the keyword count equals the live one: the file was
  // replaced, not merged.
  EXPECT_EQ(st.column_int64(1), 0);
  EXPECT_EQ(st.column_int64(2), h.scalar("SELECT count(*) FROM keywords"));
}

TEST_F(DatabaseFiles, ExportToAPlaceThatCannotBeWrittenFails) {
  h.dialogs->answer(h.dir / "no such folder" / "copy.sqlite3");
  // The message is SQLite's own text for a file it cannot open.
  EXPECT_EQ(h.error("export_database"), "unable to open database file");
}

// The exports write a file beside the target and rename it into place: a replaced file keeps its
// mode, a new one is private, and no temporary file stays behind.
TEST_F(DatabaseFiles, ExportsReplaceTheTargetWhole) {
  // A crash record is needed: without one export_panics opens no dialog.
  h.exec("INSERT INTO panics(text, version) VALUES ('boom', '0.1.0');");
  auto folder = h.dir / "exports";
  std::filesystem::create_directory(folder);
  for (const char* command : {"export_database", "export_panics"}) {
    auto replaced = folder / (std::string(command) + "-old");
    write_file(replaced, "old");
    std::filesystem::permissions(replaced, std::filesystem::perms(0640));
    auto fresh = folder / (std::string(command) + "-new");
    // Two answers are queued per command, so the first run replaces the existing file and the
    // second creates a new one.
    h.dialogs->answer(replaced);
    h.dialogs->answer(fresh);
    h.ok(command);
    h.ok(command);
    EXPECT_NE(read_file(replaced), "old") << command;
    EXPECT_EQ(std::filesystem::status(replaced).permissions(), std::filesystem::perms(0640)) << command;
    EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms(0600)) << command;
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    ++files;
  }
  // Two files per command, the replaced one and the new one, and nothing else.
  EXPECT_EQ(files, 4u);
}

TEST_F(DatabaseFiles, ImportRestoresAnExportAndBringsTheAppInLine) {
  auto file = h.dir / "backup.sqlite3";
  h.exec("INSERT INTO keywords(keyword) VALUES ('Zebra');");
  auto exported = h.snapshot();
  h.dialogs->answer(file);
  // The export happens while Zebra and category 3 exist; `exported` is the state the import must
  // bring back.
  h.ok("export_database");

  h.ok("delete_category", {{"categoryId", 3}});
  h.exec("DELETE FROM keywords WHERE keyword = 'Zebra'; INSERT INTO categories(name) VALUES ('Later');");
  ASSERT_NE(h.snapshot(), exported);

  h.dialogs->answer(file);
  EXPECT_EQ(h.ok("import_database"), file.string());
  // The import restores exactly the exported state, undoing the deletion and both later edits.
  EXPECT_EQ(h.snapshot(), exported);
  EXPECT_FALSE(h.dialogs->saw_db_locked());
  // The matcher is rebuilt from the restored catalogue, and the pages are told to reload.
  EXPECT_TRUE(h.state->keyword_map.read()->contains("zebra"));
  auto events = h.events->events();
  // Exactly one event is sent, "newWindowData" with a null payload.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "newWindowData");
  EXPECT_TRUE(events[0].second.is_null());
  // The live connection keeps enforcing its foreign keys.
  EXPECT_EQ(h.scalar("PRAGMA foreign_keys"), 1);
}

TEST_F(DatabaseFiles, ImportOfAnOlderLevelIsMigrated) {
  auto file = h.dir / "old.sqlite3";
  {
    auto conn = sqlite::Connection::open(file.string());
    auto all = migrations::embedded_migrations();
    // Only the first ten migrations are applied, so the file sits at level ten.
    migrations::apply_pending_migrations({all.begin(), all.begin() + 10}, conn);
    conn.execute_batch("INSERT INTO categories(name) VALUES ('From level ten');");
  }
  h.dialogs->answer(file);
  EXPECT_EQ(h.ok("import_database"), file.string());
  // The import migrates the file up to level 21, keeping its own category, and the schema checks
  // below find the latest level in place.
  EXPECT_EQ(h.scalar("PRAGMA user_version"), 21);
  EXPECT_EQ(h.scalar("SELECT count(*) FROM categories WHERE name = 'From level ten'"), 1);
  EXPECT_EQ(h.scalar("SELECT count(*) FROM categories WHERE id = 1 AND name = 'Focus'"), 1);
  EXPECT_EQ(h.scalar("SELECT count(*) FROM sqlite_schema WHERE name = 'trigger_keywords_trigger_id_index'"), 1);
}

// What an import leaves in the data folder besides the settings: nothing.
std::vector<std::string> leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Only names starting with ".import-" count as leftovers, so the settings file and the live
  // database are not reported.
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".import-", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

TEST_F(DatabaseFiles, ImportTakesAFileWithAnotherPageSize) {
  auto file = h.dir / "small-pages.sqlite3";
  {
    auto conn = sqlite::Connection::open(file.string());
    // The page size must be set before the first table is created, so the file gets 1024-byte
    // pages.
    conn.execute_batch("PRAGMA page_size = 1024;");
    migrations::apply_pending_migrations(migrations::embedded_migrations(), conn);
    conn.execute_batch("INSERT INTO keywords(keyword) VALUES ('Small pages');");
  }
  h.dialogs->answer(file);
  EXPECT_EQ(h.ok("import_database"), file.string());
  EXPECT_EQ(h.scalar("SELECT count(*) FROM keywords WHERE keyword = 'Small pages'"), 1);
  // The live database keeps its 4096-byte pages after taking in the smaller-paged data.
  EXPECT_EQ(h.scalar("PRAGMA page_size"), 4096);
  EXPECT_TRUE(leftovers(h.dir.path()).empty());
}

// A file at the latest level with one keyword, one category and one span, changed by `sql`.
std::filesystem::path foreign_file(const TempDir& dir, const std::string& name, const std::string& sql) {
  // The file is created at the latest level, and `sql` then damages or extends it; the connection
  // closes when this function returns.
  auto p = dir / name;
  auto conn = sqlite::Connection::open(p.string());
  migrations::apply_pending_migrations(migrations::embedded_migrations(), conn);
  conn.execute_batch(
      "INSERT INTO keywords (keyword) VALUES ('foreign'); INSERT INTO categories (name) VALUES ('Foreign');"
      "INSERT INTO triggers (title, date_from, date_to) VALUES ('t', '2024-05-02 08:00:00+00:00', "
      "'2024-05-02 08:01:00+00:00');");
  conn.execute_batch(sql);
  return p;
}

TEST(DatabaseImport, RefusalsNameWhatIsWrongAndLeaveTheLiveFileAsItWas) {
  // The live database is a file, set up as start-up sets it up, so its bytes can be compared.
  TempDir live_dir;
  // The live database is a real file here so that its main file and write-ahead log can be
  // compared byte for byte.
  auto live_path = live_dir / ".sqlite3";
  auto live = sqlite::Connection::open(live_path.string());
  migrations::bring_to_latest(live);
  live.execute_batch("INSERT INTO keywords(keyword) VALUES ('mine'); PRAGMA wal_checkpoint(TRUNCATE);");
  // The harness takes over the live connection.
  CommandHarness h(std::move(live));
  // Joins the main file and the log, so a change to either one shows up.
  auto live_bytes = [&] { return read_file(live_path) + "|wal:" + read_file(live_dir / ".sqlite3-wal"); };

  auto text = h.dir / "notes.txt";
  write_file(text, "these are not the tables you are looking for, nor is this a header of any kind");
  auto empty = h.dir / "empty.sqlite3";
  write_file(empty, "");
  auto ahead = h.dir / "ahead.sqlite3";
  make_database_file(ahead, "x");
  // Level 22 is one above the latest level, 21, so the file is newer than this program.
  sqlite::Connection::open(ahead.string()).execute_batch("PRAGMA user_version = 22");
  auto broken = h.dir / "broken.sqlite3";
  {
    // Level 20 with the table that migration 21 works on gone: its migration fails.
    auto conn = sqlite::Connection::open(broken.string());
    auto all = migrations::embedded_migrations();
    // Level 20 is reached, and with keywords dropped, migration 21 fails with "no such table".
    migrations::apply_pending_migrations({all.begin(), all.begin() + 20}, conn);
    conn.execute_batch("PRAGMA foreign_keys = OFF; DROP TABLE keywords;");
  }
  auto missing = h.dir / "missing.sqlite3";

  struct Case {
    std::filesystem::path file;
    std::string error_part;
  } cases[] = {
      {text, "file is not a database"},
      {empty, "file is not a database"},
      {ahead, "schema level 22"},
      {broken, "no such table: keywords"},
      {missing, "unable to open database file"},
      {foreign_file(h.dir, "trigger.sqlite3",
                    "CREATE TRIGGER wipe AFTER INSERT ON categories BEGIN DELETE FROM keywords; END;"),
       "carries a trigger of its own (\"wipe\")"},
      {foreign_file(h.dir, "view.sqlite3", "CREATE VIEW everything AS SELECT * FROM keywords;"),
       "carries a view of its own (\"everything\")"},
      {foreign_file(h.dir, "no-categories.sqlite3", "PRAGMA foreign_keys = OFF; DROP TABLE categories;"),
       "has no table \"categories\""},
      {foreign_file(h.dir, "renamed.sqlite3", "ALTER TABLE triggers RENAME COLUMN date_to TO date_until;"),
       "table \"triggers\" has no column \"date_to\""},
      {foreign_file(h.dir, "blob-names.sqlite3", "UPDATE categories SET name = CAST(name AS BLOB);"),
       "categories.name holds blob values where text is expected"},
      {foreign_file(h.dir, "text-flags.sqlite3", "UPDATE keywords SET is_disabled = 'no' WHERE keyword = 'foreign';"),
       "keywords.is_disabled holds text values where integer is expected"},
      {foreign_file(h.dir, "bad-instant.sqlite3", "UPDATE triggers SET date_from = 'yesterday';"),
       "triggers.date_from holds \"yesterday\", which is not a date and time"},
      {foreign_file(h.dir, "null-stamp.sqlite3",
                    "INSERT INTO panics (text, version, timestamp) VALUES ('p', '1', NULL);"),
       "panics.timestamp holds NULL where a date and time is expected"},
      {foreign_file(h.dir, "null-name.sqlite3",
                    "CREATE TABLE c2 (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO c2 VALUES (99, NULL);"
                    "DROP TABLE categories; ALTER TABLE c2 RENAME TO categories;"),
       "NOT NULL constraint failed: categories.name"},
  };
  auto before = h.snapshot();
  auto bytes_before = live_bytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    // "(none)" marks a file that does not exist, so the missing case can be compared too.
    auto file_before = std::filesystem::exists(c.file) ? read_file(c.file) : std::string("(none)");
    h.dialogs->answer(c.file);
    auto err = h.error("import_database");
    // Every refusal names the problem, and the checks below show that neither the live data, the
    // live files nor the chosen file changed, and that no staging file is left.
    EXPECT_NE(err.find(c.error_part), std::string::npos) << err;
    EXPECT_EQ(h.snapshot(), before);
    EXPECT_EQ(live_bytes(), bytes_before) << "the live file is byte for byte unchanged";
    EXPECT_EQ(std::filesystem::exists(c.file) ? read_file(c.file) : std::string("(none)"), file_before);
    EXPECT_TRUE(leftovers(h.dir.path()).empty());
  }
  // No case reached the reload notice.
  EXPECT_TRUE(h.events->events().empty());
}

TEST_F(DatabaseFiles, ImportTakesOnlyOurTablesAndColumns) {
  // Adds an index, a column, a table and a text flag that reads as a number; only the known tables
  // and columns are copied.
  auto file = foreign_file(h.dir, "extras.sqlite3",
                           "CREATE INDEX extra_index ON keywords (submitted);"
                           "ALTER TABLE categories ADD COLUMN colour TEXT; UPDATE categories SET colour = 'red';"
                           "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept out');"
                           "UPDATE keywords SET is_productive = '1' WHERE keyword = 'foreign';");
  h.dialogs->answer(file);
  EXPECT_EQ(h.ok("import_database"), file.string());
  EXPECT_EQ(h.scalar("SELECT count(*) FROM categories WHERE name = 'Foreign'"), 1);
  EXPECT_EQ(h.scalar("SELECT count(*) FROM triggers WHERE title = 't'"), 1);
  // A text that reads as a number is stored as the integer our readers expect.
  EXPECT_EQ(h.scalar("SELECT typeof(is_productive) = 'integer' FROM keywords WHERE keyword = 'foreign'"), 1);
  // The extra index and table, and the extra column checked below, do not reach the live database.
  EXPECT_EQ(h.scalar("SELECT count(*) FROM sqlite_schema WHERE name IN ('extra_index', 'notes')"), 0);
  EXPECT_EQ(h.scalar("SELECT count(*) FROM pragma_table_info('categories') WHERE name = 'colour'"), 0);
  EXPECT_TRUE(h.state->keyword_map.read()->contains("foreign"));
  EXPECT_TRUE(leftovers(h.dir.path()).empty());
}

TEST(DatabaseImport, LeftoverStagingFilesAreRemoved) {
  TempDir dir;
  for (const char* name : {".import-a1B2c3", ".import-a1B2c3-wal", ".import-a1B2c3-shm", ".import-Zz9"})
    write_file(dir / name, "a staged copy");
  write_file(dir / ".settings", "{}");
  commands::utils::remove_leftover_imports(dir.path());
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // Only the settings file remains: every name starting with ".import-" was removed.
  EXPECT_EQ(names, std::vector<std::string>{".settings"});
}

class CrashExport : public ::testing::Test {
 protected:
  CommandHarness h;
};

TEST_F(CrashExport, NoRecordsAnswersNullWithoutADialog) {
  // With no records the command answers null and does not open a dialog.
  EXPECT_TRUE(h.ok("export_panics").is_null());
  EXPECT_EQ(h.dialogs->opened(), 0);
}

TEST_F(CrashExport, WritesTheRecordsNewestFirstAsPrettyJson) {
  // The stamps come in three forms: no zone, a +00:00 offset with milliseconds, and a T-and-Z
  // form.
  h.exec(
      "INSERT INTO panics(id, text, version, timestamp) VALUES "
      "(1, 'first', '0.1.0', '2024-05-06 07:08:09'),"
      "(2, 'second', '0.1.0', '2024-05-06 07:08:10.250+00:00'),"
      "(5, 'panicked at src/x.cpp:1:2:' || char(10) || 'said \"no\"', '0.1.0', '2024-05-07T00:00:00Z');");
  auto file = h.dir / "crashes.json";
  // The existing file is longer than the output, so equal contents below prove that it was
  // replaced whole.
  write_file(file, std::string(4096, 'x'));  // an existing file is replaced, not patched
  h.dialogs->answer(file);
  EXPECT_EQ(h.ok("export_panics"), file.string());
  // Ids run 5, 2, 1, the order that both ids and stamps give. Each record has two-space
  // indentation and carries id, text and timestamp but no version; the newline and quotes are
  // escaped. A stamp without a zone gains T and Z, and a +00:00 offset becomes Z with the
  // milliseconds kept.
  EXPECT_EQ(read_file(file),
            "[\n"
            "  {\n"
            "    \"id\": 5,\n"
            "    \"text\": \"panicked at src/x.cpp:1:2:\\nsaid \\\"no\\\"\",\n"
            "    \"timestamp\": \"2024-05-07T00:00:00Z\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": 2,\n"
            "    \"text\": \"second\",\n"
            "    \"timestamp\": \"2024-05-06T07:08:10.250Z\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": 1,\n"
            "    \"text\": \"first\",\n"
            "    \"timestamp\": \"2024-05-06T07:08:09Z\"\n"
            "  }\n"
            "]");
  EXPECT_FALSE(h.dialogs->saw_db_locked());
  // Exporting leaves the records in place.
  EXPECT_EQ(h.scalar("SELECT count(*) FROM panics"), 3);
}

TEST_F(CrashExport, CancelUnreadableStampsAndUnwritablePlaces) {
  h.exec("INSERT INTO panics(text, version) VALUES ('boom', '0.1.0');");
  EXPECT_TRUE(h.ok("export_panics").is_null());  // cancelled
  h.dialogs->answer(h.dir / "no such folder" / "x.json");
  // A missing folder is reported with the operating system's text for it.
  EXPECT_EQ(h.error("export_panics"), "No such file or directory");
  h.exec("UPDATE panics SET timestamp = NULL;");
  // A NULL stamp, and one that cannot be read as a date and time, are errors naming the timestamp.
  EXPECT_NE(h.error("export_panics").find("timestamp"), std::string::npos);
  h.exec("UPDATE panics SET timestamp = 'yesterday';");
  EXPECT_NE(h.error("export_panics").find("timestamp"), std::string::npos);
}

TEST(PathText, InvalidUtf8BecomesTheReplacementCharacter) {
  using commands::utils::path_text;
  // Valid UTF-8 passes unchanged.
  EXPECT_EQ(path_text("/tmp/caf\xC3\xA9.db"), "/tmp/caf\xC3\xA9.db");
  // The invalid byte \377 becomes U+FFFD, which is encoded as EF BF BD.
  EXPECT_EQ(path_text("/tmp/a\377b"), "/tmp/a\357\277\275b");
  // A truncated sequence is one replacement, and the byte after it is kept.
  EXPECT_EQ(path_text("\xE2\x82x"), "\xEF\xBF\xBDx");
  // ED A0 80 would encode a surrogate, so each of its three bytes becomes its own replacement.
  EXPECT_EQ(path_text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

}  // namespace
}  // namespace ostrel::testing
