// The read commands answer from readers of their own while a long write holds the one writer: on a
// database file of many spans, each of them answers while a re-match, an import and a delete of
// all data run, and quickly, instead of waiting for the write to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "commands/fakes.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr int64_t kSpans = 300'000;

// Spans 20 s apart from 2025-01-01 on; every third names and is linked to "Python", the others are
// uncategorized.
sqlite::Connection open_filled(const std::filesystem::path& file) {
  auto conn = sqlite::Connection::open(file.string());
  migrations::bring_to_latest(conn);
  sqlite::Transaction fill(conn, "BEGIN IMMEDIATE");
  conn.execute_batch(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kSpans) +
      ") INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) "
      "SELECT i, CASE WHEN i % 3 = 0 THEN 'Python notes ' || i ELSE 'Holiday plan ' || i END, NULL, "
      "'org.example.editor', 'editor', strftime('%Y-%m-%d %H:%M:%S+00:00', 1735689600 + i * 20, 'unixepoch'), "
      "strftime('%Y-%m-%d %H:%M:%S+00:00', 1735689600 + i * 20 + 15, 'unixepoch') FROM n;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT (SELECT id FROM keywords WHERE keyword = "
      "'Python'), id FROM triggers WHERE id % 3 = 0;"
      "INSERT INTO uncategorized_triggers (trigger_id) SELECT id FROM triggers WHERE id % 3 != 0;");
  fill.commit();
  conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  return conn;
}

struct Read {
  const char* command;
  json args;
};

class ReadsBesideWrites : public ::testing::Test {
 protected:
  // The reads the pages send, a category page and a year's reports among them.
  std::vector<Read> reads() {
    const int64_t code = h.scalar(
        "SELECT category_id FROM category_keywords JOIN keywords ON keywords.id = keyword_id WHERE keyword = 'Python'");
    const json year = {{"from", "2024-12-31T23:00:00.000Z"}, {"to", "2025-12-31T22:59:59.000Z"}};
    const json day = {{"from", "2025-01-01T23:00:00.000Z"}, {"to", "2025-01-02T22:59:59.000Z"}};
    return {
        {"select_keywords", json::object()},
        {"select_categories", json::object()},
        {"select_category_triggers_with_pagination", {{"categoryId", code}, {"currentPage", 1}, {"limit", 17}}},
        {"select_all_uncategorized_triggers_with_pagination", {{"currentPage", 1}, {"limit", 100}}},
        {"select_daily_productivity_reports", year},
        {"select_timeline_triggers", day},
    };
  }

  // Waits until the write has held the writer for 50 ms (an import takes it briefly before its long
  // part), then asks the reads in turn, three rounds at most, while the write holds it. Each answer
  // that comes while the write still holds the writer counts: there must be some, none over 2 s and
  // the fastest of each command within 500 ms. A read that waited for the writer would answer only
  // once it is free, and count for nothing. The goal on a quiet machine is 100 ms (the read bench);
  // the bound here leaves room for a loaded runner and still lies far below a write's seconds.
  void expect_reads_answer_during(const std::string& what, std::future<shell::Reply> write,
                                  const std::vector<Read>& asked) {
    const auto running = [&] { return write.wait_for(0ms) != std::future_status::ready; };
    const auto held = [&] { return !h.state->db.try_lock_for(0ms).has_value(); };
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    std::optional<std::chrono::steady_clock::time_point> held_since;
    while (running() && std::chrono::steady_clock::now() < give_up) {
      const auto now = std::chrono::steady_clock::now();
      if (!held()) held_since.reset();
      else if (!held_since) held_since = now;
      else if (now - *held_since > 50ms) break;
      std::this_thread::sleep_for(1ms);
    }
    std::map<std::string, double> fastest;
    for (size_t i = 0; i < 3 * asked.size() && running() && held(); ++i) {
      const Read& r = asked[i % asked.size()];
      const auto start = std::chrono::steady_clock::now();
      const auto reply = h.call(r.command, r.args);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      EXPECT_TRUE(reply.ok) << what << ", " << r.command << ": " << reply.value.dump();
      if (!running() || !held()) break;
      EXPECT_LT(ms, 2000.0) << what << ", " << r.command;
      auto [at, fresh] = fastest.try_emplace(r.command, ms);
      if (!fresh) at->second = std::min(at->second, ms);
    }
    EXPECT_FALSE(fastest.empty()) << "no read answered while " << what << " held the writer";
    for (const auto& [command, ms] : fastest) EXPECT_LT(ms, 500.0) << what << ", " << command;
    const auto done = write.get();
    EXPECT_TRUE(done.ok) << what << ": " << done.value.dump();
  }

  TempDir files;
  CommandHarness h{open_filled(files / "data.sqlite3")};
};

TEST_F(ReadsBesideWrites, EveryReadAnswersWhileAReMatchAnImportAndADeleteRun) {
  const auto asked = reads();
  // The export reads from a reader too; its file is the one imported below.
  const auto exported = files / "export.sqlite3";
  h.dialogs->answer(exported);
  ASSERT_EQ(h.ok("export_database"), exported.string());

  expect_reads_answer_during("a re-match", h.start("match_past_triggers"), asked);
  h.dialogs->answer(exported);
  expect_reads_answer_during("an import", h.start("import_database"), asked);
  expect_reads_answer_during("a delete of all data", h.start("delete_all_data"), asked);
  EXPECT_EQ(h.scalar("SELECT COUNT(*) FROM triggers"), 0);
}

// While the writer holds an uncommitted change, a reader answers from the last committed state, and
// sees the change once it is committed.
TEST_F(ReadsBesideWrites, ReadersSeeOnlyCommittedState) {
  const auto count = [&] {
    return h.ok("select_all_uncategorized_triggers_with_pagination", {{"currentPage", 1}, {"limit", 1}})[0];
  };
  const json before = count();
  {
    auto db = h.state->db.lock();
    sqlite::Transaction write(*db, "BEGIN IMMEDIATE");
    db->execute_batch("DELETE FROM uncategorized_triggers WHERE trigger_id <= 10;");
    EXPECT_EQ(count(), before) << "the uncommitted delete is not seen";
    write.commit();
  }
  EXPECT_EQ(count(), before.get<int64_t>() - 7);  // ids 1 to 10 but 3, 6 and 9
}

}  // namespace
}  // namespace ostrel::testing
