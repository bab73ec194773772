// Spans an older build left in its span file are stored once at start-up, exactly as the tracker
// stores a span, and the file is removed; a record that is damaged or would book time that never
// happened is skipped, and its neighbours are stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tracker/leftover_spans.hpp"
#include "tracker/span_writers.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace ostrel;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// One record as the older build wrote it: instants as [nanoseconds since the epoch, offset].
std::string record(int64_t n, const std::string& title, int64_t from_s, int64_t to_s, int64_t seconds,
                   const std::string& keywords = "[]", const std::string& categories = "[]") {
  auto ns = [](int64_t s) { return std::to_string(s) + "000000000"; };
  return R"({"n":)" + std::to_string(n) + R"(,"title":")" + title +
         R"(","url":null,"executable_name":"Editor","bundle_identifier":null,"from":[)" + ns(from_s) +
         R"(,7200],"to":[)" + ns(to_s) + R"(,7200],"seconds":)" + std::to_string(seconds) + R"(,"keyword_ids":)" +
         keywords + R"(,"category_ids":)" + categories + R"(,"focus":false})" + "\n";
}

constexpr int64_t kNine = 1714546800;  // 2024-05-01T09:00:00+02:00

class LeftoverSpans : public tracker_test::DatabaseTest {
 protected:
  LeftoverSpans() {
    fs::create_directories(dir);
    db_guard()->execute_batch("INSERT INTO keywords(id, keyword) VALUES (1001, 'editor');");
  }
  ~LeftoverSpans() override { fs::remove_all(dir); }
  void write(const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
  std::string store() {
    testing::internal::CaptureStderr();
    tracker::store_leftover_spans(*db_guard(), path);
    return testing::internal::GetCapturedStderr();
  }

  fs::path dir = fs::temp_directory_path() / ("ostrel-leftover-spans-" + std::to_string(::getpid()));
  fs::path path = dir / tracker::kLeftoverSpansFileName;
};

TEST_F(LeftoverSpans, AreStoredAsTheTrackerStoresThemOnceAndTheFileGoes) {
  // The same spans through the tracker's own writer give the rows to expect.
  {
    auto db = db_guard();
    tracker::Window w;
    w.title = "a.cpp";
    w.executable_name = "Editor";
    w.date_from = local_time::to_local(local_time::Instant(std::chrono::seconds(kNine)));
    w.date_to = local_time::to_local(local_time::Instant(std::chrono::seconds(kNine + 30)));
    w.seconds = 30;
    tracker::record_span(*db, w, {1001}, {3}, false);
    w.title = "b.cpp";
    w.date_from = w.date_to;
    w.date_to = local_time::to_local(local_time::Instant(std::chrono::seconds(kNine + 40)));
    w.seconds = 10;
    tracker::record_span(*db, w, {}, {}, false);
  }
  const Strings expected = tracker_test::span_rows(*db_guard());
  db_guard()->execute_batch(
      "DELETE FROM trigger_keywords; DELETE FROM uncategorized_triggers; DELETE FROM triggers;"
      "DELETE FROM daily_keyword_reports; DELETE FROM daily_category_reports;");

  const std::string file = record(1, "a.cpp", kNine, kNine + 30, 30, "[1001]", "[3]") +
                           record(2, "b.cpp", kNine + 30, kNine + 40, 10);
  write(file);
  EXPECT_EQ(store(), "Spans left by an older build: stored 2 spans from " + path.string() + "\n");
  EXPECT_EQ(tracker_test::span_rows(*db_guard()), expected);
  EXPECT_FALSE(fs::exists(path));

  // Killed before the file was removed: the next start finds it again and books nothing twice.
  write(file);
  EXPECT_EQ(store(), "Spans left by an older build: skipped 2 spans the database already holds\n");
  EXPECT_EQ(tracker_test::span_rows(*db_guard()), expected);
  EXPECT_FALSE(fs::exists(path));

  // No file: nothing happens.
  EXPECT_EQ(store(), "");
}

TEST_F(LeftoverSpans, DamagedOrImpossibleRecordsAreSkippedAndTheirNeighboursStored) {
  struct Case {
    const char* name;
    std::string bad;
    const char* why;
  } cases[] = {
      {"not JSON", "{\"n\":2,\"title\n", "line 2 is no span record ("},
      {"ends before it starts", record(2, "bad", kNine + 3600, kNine, -3600), "(it ends before it starts)"},
      {"seconds beside the instants", record(2, "bad", kNine, kNine + 5, 1'000'000'000),
       "(\"seconds\" disagree with its instants)"},
      {"a sequence beyond any file", record(9223372036854775807, "bad", kNine, kNine + 5, 5),
       "(\"n\" is no sequence number)"},
      {"a sequence going back", record(1, "bad", kNine, kNine + 5, 5), "(sequence 1 after 1)"},
      {"an instant far ahead", record(2, "bad", kNine, kNine + 10LL * 86400 * 365, 10LL * 86400 * 365),
       "(an instant out of range)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_guard()->execute_batch(
        "DELETE FROM trigger_keywords; DELETE FROM uncategorized_triggers; DELETE FROM triggers;"
        "DELETE FROM daily_keyword_reports; DELETE FROM daily_category_reports; DROP TABLE IF EXISTS span_journal;");
    // The good neighbours name a keyword that is gone (its link is dropped, the span uncategorized)
    // and one that is there; the last line is torn.
    write(record(1, "before", kNine, kNine + 20, 20, "[1001, 4242]", "[3, 4242]") + c.bad +
          record(3, "after", kNine + 100, kNine + 110, 10, "[4242]", "[4242]") + "{\"n\":4,\"ti");
    const std::string said = store();
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_NE(said.find("dropped a torn last record (10 bytes"), std::string::npos) << said;
    EXPECT_NE(said.find("stored 2 spans"), std::string::npos) << said;
    EXPECT_EQ(rows("SELECT title FROM triggers ORDER BY id"), (Strings{"before", "after"}));
    EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|20"});
    EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports ORDER BY category_id"),
              (Strings{"0|10", "3|20"}));
    EXPECT_EQ(rows("SELECT t.title FROM uncategorized_triggers u JOIN triggers t ON t.id = u.trigger_id"),
              Strings{"after"});
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(LeftoverSpans, AFileNoOlderBuildWroteIsSetAsideUnreadAndABusyDatabaseKeepsTheFile) {
  // Larger than the older build ever let it grow.
  write(record(1, "a", kNine, kNine + 5, 5) + std::string(tracker::kMaxLeftoverFileBytes, 'x'));
  EXPECT_NE(store().find("it was set aside unread as " + path.string() + ".refused"), std::string::npos);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path.string() + ".refused"));
  EXPECT_EQ(count("triggers"), 0);

  // Another connection holds the write lock of a database file: nothing is stored, the file stays.
  const fs::path db_file = dir / "busy.sqlite3";
  {
    auto db = db_guard();
    *db = sqlite::Connection::open(db_file.string(), sqlite::kDefaultOpenFlags, 0);
    migrations::bring_to_latest(*db);
  }
  auto other = sqlite::Connection::open(db_file.string());
  other.execute_batch("BEGIN IMMEDIATE");
  write(record(1, "a", kNine, kNine + 5, 5));
  EXPECT_NE(store().find("(database is locked); the file is kept and tried again at the next start"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(path));
  other.execute_batch("ROLLBACK");
  EXPECT_NE(store().find("stored 1 spans"), std::string::npos);
  EXPECT_EQ(count("triggers"), 1);
}

}  // namespace
