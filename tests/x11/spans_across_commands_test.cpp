// The real binary under Xvfb: the spans it records are stored whatever the commands do meanwhile.
// A running span outlives a change of the catalogue (a deleted category, an imported database
// without its keyword) and is stored with the spans after it; while another process holds the
// database's write lock, deleting or exporting the data answers an error or works on every span
// recorded before it, and no span recorded before a delete comes back after it.
#include <signal.h>

#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "x11/real_binary.hpp"

namespace x11_test {
namespace {

using namespace std::chrono_literals;
using ostrel::sqlite::Connection;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

class SpansAcrossCommands : public RealBinary {
 protected:
  void stop(e2e::Running& app) {
    app.child.signal(SIGTERM);
    ASSERT_EQ(app.child.exit_code(20s), 0) << app.child.err();
  }
  Connection writer() const { return Connection::open((dir.path / ".sqlite3").string()); }
  Strings titles(Connection db) const {
    Strings out;
    auto st = db.prepare("SELECT IFNULL(title, '') FROM triggers ORDER BY id");
    while (st.step()) out.push_back(st.column_text(0));
    return out;
  }
  // Brings a new window with `title` to the front, after more than a second of the one before.
  void front(const std::string& title) {
    std::this_thread::sleep_for(1200ms);
    touch();
    client->activate(client->create("zedit", "Zedit", ++pid, title));
  }
  // Waits up to `timeout` for a span with `title` to be stored; false when none came.
  bool wait_for_title(const std::string& title, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto db = database();
      auto st = db.prepare("SELECT COUNT(*) FROM triggers WHERE title = ?1");
      st.bind(1, title);
      if (st.step() && st.column_int64(0) > 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  long pid = 7400;
};

TEST_F(SpansAcrossCommands, ARunningSpanIsStoredAcrossACatalogueChangeAndSoAreTheNextOnes) {
  const fs::path import_file = dir.path.parent_path() / (dir.path.filename().string() + "-import.sqlite3");
  extra_env["OSTREL_DIALOG_ANSWER"] = import_file.string();
  struct Case {
    const char* command;
    bool keyword_kept;  // the running span keeps its keyword link
  } cases[] = {{"delete_category", true}, {"import_database", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(dir.path / ".sqlite3");
    fs::remove(dir.path / ".sqlite3-wal");
    fs::remove(dir.path / ".sqlite3-shm");
    // A database of the latest level, kept as it is for the import: without the keyword below.
    {
      auto app = start();
      stop(*app);
    }
    fs::copy_file(dir.path / ".sqlite3", import_file, fs::copy_options::overwrite_existing);
    int64_t category = 0;
    {
      auto db = writer();
      db.execute_batch(
          "INSERT INTO categories(name) VALUES ('Zebra work');"
          "INSERT INTO keywords(keyword, is_productive) VALUES ('zebracode', 1);"
          "INSERT INTO category_keywords(category_id, keyword_id) "
          "SELECT (SELECT MAX(id) FROM categories), (SELECT MAX(id) FROM keywords);");
      auto st = db.prepare("SELECT MAX(id) FROM categories");
      st.step();
      category = st.column_int64(0);
    }
    auto app = start();
    front("zebracode");
    std::this_thread::sleep_for(1500ms);
    const std::string args = std::string(c.command) == "delete_category"
                                 ? R"({"categoryId":)" + std::to_string(category) + "}"
                                 : std::string("{}");
    auto answer = post(*app, std::string("/ipc/") + c.command, args);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    for (const char* title : {"shell", "notes", "zebracode again", "shell again"}) front(title);
    std::this_thread::sleep_for(1500ms);  // the last span lasts more than a second too
    stop(*app);

    Strings stored = titles(database());
    if (stored.size() < 5u) {
      ADD_FAILURE() << "only " << stored.size() << " spans stored";
      continue;
    }
    EXPECT_EQ(Strings(stored.end() - 5, stored.end()),
              (Strings{"zebracode", "shell", "notes", "zebracode again", "shell again"}));
    // The running span is stored whole, from before the command to the next change.
    EXPECT_GE(scalar("SELECT CAST(ROUND((julianday(date_to) - julianday(date_from)) * 86400) AS INTEGER) "
                     "FROM triggers WHERE title = 'zebracode'"),
              2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM trigger_keywords JOIN triggers ON triggers.id = trigger_id "
                     "WHERE title = 'zebracode'"),
              c.keyword_kept ? 1 : 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM daily_category_reports WHERE category_id = " + std::to_string(category)), 0)
        << "no total for a category that is gone";
    // Nothing of it is refused on standard error.
    EXPECT_EQ(app->child.err().find("FOREIGN KEY"), std::string::npos) << app->child.err();
  }
  fs::remove(import_file);
}

TEST_F(SpansAcrossCommands, UnderAnotherProcesssWriteLockNothingIsMissingAndNothingComesBack) {
  const fs::path export_file = dir.path.parent_path() / (dir.path.filename().string() + "-export.sqlite3");
  extra_env["OSTREL_DIALOG_ANSWER"] = export_file.string();
  for (const char* command : {"delete_all_data", "export_database"}) {
    SCOPED_TRACE(command);
    fs::remove(export_file);
    auto app = start();
    for (const char* title : {"before 1", "before 2", "before 3"}) front(title);
    // "before 2" is recorded once "before 3" is in front; where it waits before it is stored is
    // the binary's business, so this looks for it without insisting.
    wait_for_title("before 2", 3s);
    // Another process takes the write lock for 6 s; meanwhile the command and a change.
    auto other = writer();
    other.execute_batch("BEGIN IMMEDIATE; INSERT INTO categories(name) VALUES ('held');");
    const auto locked = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(200ms);  // the lock is held a while before the command comes
    auto answer = std::async(std::launch::async, [&] { return post(*app, std::string("/ipc/") + command); });
    std::this_thread::sleep_for(1s);  // the command waits on the lock before the change (nothing shows it)
    touch();
    client->activate(client->create("zedit", "Zedit", ++pid, "during"));
    std::this_thread::sleep_until(locked + 6s);
    other.execute_batch("ROLLBACK");
    auto reply = answer.get();
    ASSERT_TRUE(reply);
    const bool done = reply->status == 200;
    front("after");
    std::this_thread::sleep_for(1200ms);
    stop(*app);

    const Strings live = titles(database());
    const std::set<std::string> in_live(live.begin(), live.end());
    if (std::string(command) == "delete_all_data") {
      for (const char* title : {"before 1", "before 2"}) {
        // Recorded before the delete: gone with it when it answered success, kept when it failed.
        EXPECT_EQ(in_live.count(title), done ? 0u : 1u) << title << "; answer " << reply->body;
      }
      EXPECT_EQ(in_live.count("after"), 1u);
    } else {
      for (const char* title : {"before 1", "before 2"}) EXPECT_EQ(in_live.count(title), 1u) << title;
      if (done) {
        const Strings exported = titles(Connection::open(export_file.string(), SQLITE_OPEN_READONLY));
        const std::set<std::string> in_export(exported.begin(), exported.end());
        for (const char* title : {"before 1", "before 2"})
          EXPECT_EQ(in_export.count(title), 1u) << title << " is missing from the export";
      }
    }
    // Start afresh for the next command.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dir.path / (std::string(".sqlite3") + suffix));
  }
  fs::remove(export_file);
}

}  // namespace
}  // namespace x11_test
