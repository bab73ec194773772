// Kills the real binary with SIGKILL at random moments (from a fixed seed) while it records spans
// of real windows under Xvfb, re-matches every stored span and imports a database. After each kill
// the database must be sound when the next start finds it: intact, every span with all of its
// rows, the day totals moved by exactly what was committed, the settings file readable; and the
// next start books nothing of its own.
#include <nlohmann/json.hpp>
#include <signal.h>

#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>

#include "base/local_time.hpp"
#include "x11/real_binary.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ostrel::sqlite::Connection;

namespace {

using Totals = std::map<std::string, int64_t>;  // "keyword 5" / "category 3" -> seconds over all days

// What the checks compare: how many spans are stored and the day totals summed over the days.
struct Stored {
  int64_t spans = 0;
  int64_t last_id = 0;
  Totals totals;
  bool same_data(const Stored& o) const { return spans == o.spans && totals == o.totals; }
};

Stored read_stored(Connection& db) {
  Stored s;
  auto st = db.prepare("SELECT COUNT(*), IFNULL(MAX(id), 0) FROM triggers");
  st.step();
  s.spans = st.column_int64(0);
  s.last_id = st.column_int64(1);
  for (const char* sql : {"SELECT 'keyword ' || keyword_id, SUM(seconds) FROM daily_keyword_reports GROUP BY 1",
                          "SELECT 'category ' || category_id, SUM(seconds) FROM daily_category_reports GROUP BY 1"}) {
    auto q = db.prepare(sql);
    while (q.step()) s.totals[q.column_text(0)] = q.column_int64(1);
  }
  return s;
}

// What the spans after `after_id` add to the day totals, booked as the tracker books them: the
// span's whole seconds split over its local days, to its keyword and that keyword's categories,
// or to category 0 without keywords, and to category 1 when it is focus time.
Totals booked_after(Connection& db, int64_t after_id) {
  using namespace ostrel::local_time;
  Totals add;
  auto st = db.prepare(
      "SELECT t.date_from, t.date_to, t.id IN (SELECT trigger_id FROM uncategorized_triggers), "
      "t.id IN (SELECT trigger_id FROM focused_triggers), "
      "(SELECT group_concat(keyword_id) FROM trigger_keywords WHERE trigger_id = t.id) FROM triggers t WHERE t.id > ?1");
  st.bind(1, after_id);
  while (st.step()) {
    auto from = parse_stored_instant(st.column_text(0)), to = parse_stored_instant(st.column_text(1));
    EXPECT_TRUE(from && to) << st.column_text(0) << " / " << st.column_text(1);
    if (!from || !to) continue;
    int64_t seconds = 0;
    for (const auto& day : split_days(to_local(*from), to_local(*to))) seconds += day.seconds;
    if (st.column_bool(2)) add["category 0"] += seconds;
    if (st.column_bool(3)) add["category 1"] += seconds;
    if (st.column_is_null(4)) continue;
    add["keyword " + st.column_text(4)] += seconds;
    auto cats = db.prepare("SELECT category_id FROM category_keywords WHERE keyword_id = ?1");
    cats.bind(1, static_cast<int64_t>(std::stoll(st.column_text(4))));
    while (cats.step()) add["category " + cats.column_text(0)] += seconds;
  }
  return add;
}

Totals plus(Totals a, const Totals& b) {
  for (const auto& [k, v] : b) a[k] += v;
  return a;
}

constexpr int kKills = 32;

class CrashSafety : public x11_test::RealBinary {
 protected:
  // Everything that must hold of the database and the settings after a kill.
  void check_sound(const char* after) {
    SCOPED_TRACE(after);
    auto db = database();
    EXPECT_EQ(tracker_rows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // Every span has its uncategorized mark or its keyword link, never both, never neither.
    EXPECT_EQ(tracker_rows(db,
                           "SELECT id FROM triggers t WHERE "
                           "(id IN (SELECT trigger_id FROM uncategorized_triggers)) = "
                           "(id IN (SELECT trigger_id FROM trigger_keywords))"),
              std::vector<std::string>{});
    if (fs::exists(dir.path / ".settings")) {
      std::ifstream in(dir.path / ".settings");
      EXPECT_TRUE(nlohmann::json::accept(in)) << "the settings file cannot be read";
    }
  }
  static std::vector<std::string> tracker_rows(Connection& db, const std::string& sql) {
    std::vector<std::string> out;
    auto st = db.prepare(sql);
    while (st.step()) out.push_back(st.column_text(0));
    return out;
  }
  Stored stored() {
    auto db = database();
    return read_stored(db);
  }
  void stop(e2e::Running& app) {
    app.child.signal(SIGTERM);
    ASSERT_EQ(app.child.exit_code(20s), 0) << app.child.err();
  }
  // A start after a kill must come up and leave no staging file of an interrupted import.
  std::unique_ptr<e2e::Running> restart() {
    auto app = start();
    for (const auto& entry : fs::directory_iterator(dir.path))
      EXPECT_NE(entry.path().filename().string().rfind(".import-", 0), 0u) << entry.path();
    return app;
  }
  // A past year of spans without links or totals; a full re-match then makes them consistent.
  void add_past_spans(int n) {
    auto db = Connection::open((dir.path / ".sqlite3").string());
    ostrel::sqlite::Transaction tx(db);
    auto insert = db.prepare(
        "INSERT INTO triggers(title, executable_name, bundle_identifier, date_from, date_to) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    std::mt19937 gen(7);
    const char* titles[] = {"localhost:8080 - api", "notes", "github.com pull 12", "mail", "Docker desktop"};
    auto start = ostrel::local_time::parse_rfc3339("2025-01-06T08:00:00+01:00")->instant;
    for (int i = 0; i < n; ++i) {
      auto from = start + std::chrono::seconds(i * 97 % (300 * 86400)) + std::chrono::milliseconds(gen() % 1000);
      auto to = from + std::chrono::milliseconds(1000 + gen() % 600'000);
      insert.reset();
      insert.bind_all(titles[i % 5], i % 3 ? "Zedit" : "Alacritty", "zedit",
                      ostrel::local_time::format_stored_instant(from), ostrel::local_time::format_stored_instant(to));
      insert.run();
    }
    tx.commit();
  }
};

TEST_F(CrashSafety, KilledAtRandomMomentsTheNextStartFindsSoundData) {
  std::mt19937 rng(20261216);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  // A database with a past of its own, made consistent by a full re-match; a copy of it is the
  // file that the imports read.
  const fs::path import_file = dir.path.parent_path() / (dir.path.filename().string() + "-import.sqlite3");
  extra_env["OSTREL_DIALOG_ANSWER"] = import_file.string();
  std::chrono::milliseconds rematch_time{}, import_time{};
  {
    auto app = start();
    ASSERT_NE(app->port, 0);
    stop(*app);
    add_past_spans(20'000);
    app = start();
    auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(post(*app, "/ipc/match_past_triggers")->status, 200);
    rematch_time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    stop(*app);
    fs::copy_file(dir.path / ".sqlite3", import_file, fs::copy_options::overwrite_existing);
    check_sound("setting up");
  }
  const Stored imported = stored();
  ASSERT_FALSE(imported.totals.empty());

  const long pid = 7300;
  Window windows[] = {client->create("alacritty", "Alacritty", pid, "shell"),
                      client->create("zedit", "Zedit", pid + 1, "localhost:3000 - preview"),
                      client->create("qbox", "Qbox", pid + 2, "notes")};
  int front = 0, title_changes = 0;
  client->activate(windows[front]);

  int track_rounds = 0, rematch_rounds = 0, import_rounds = 0;
  Stored left = imported;  // what the last run left in the database
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    auto app = restart();
    ASSERT_NE(app->port, 0);
    // Every span the killed run closed was stored before it moved on: the start finds the data
    // as the kill left it and books nothing again.
    const Stored before = stored();
    EXPECT_EQ(before.spans, left.spans) << "at the start";
    EXPECT_EQ(before.totals, left.totals) << "at the start";
    const int kind = round < 2 ? 0 : pick(0, 3);  // 0, 1: spans; 2: re-match; 3: import
    std::future<void> request;
    if (kind <= 1) {
      ++track_rounds;
      // One to three changes, each after more than a second so the span before it is stored; a
      // settings write now and then; the kill comes within a few milliseconds of the last change,
      // around the moment the span is written.
      const int changes = pick(1, 3);
      for (int c = 0; c < changes; ++c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(1050, 1400)));
        if (pick(0, 2) == 0) {
          client->set_title(windows[front], "retitled " + std::to_string(++title_changes));
        } else {
          front = (front + pick(1, 2)) % 3;
          client->activate(windows[front]);
        }
        if (pick(0, 3) == 0)
          post(*app, "/ipc/set_is_data_collection_enabled",
               pick(0, 1) ? R"({"isEnabled":true})" : R"({"isEnabled":false})");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(pick(0, 20'000)));
    } else {
      const bool rematch = kind == 2;
      ++(rematch ? rematch_rounds : import_rounds);
      const std::string path = rematch ? "/ipc/match_past_triggers" : "/ipc/import_database";
      auto began = std::chrono::steady_clock::now();
      request = std::async(std::launch::async, [&, path] { post(*app, path); });
      auto& took = rematch ? rematch_time : import_time;
      // Somewhere within the time the whole command takes (the first import is timed in full).
      if (!rematch && took.count() == 0) {
        request.wait();
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
      } else {
        std::this_thread::sleep_until(began + std::chrono::milliseconds(pick(0, static_cast<int>(took.count()) + 20)));
      }
    }
    app->child.signal(SIGKILL);
    ASSERT_TRUE(app->child.wait_for_exit(20s).has_value());
    if (request.valid()) request.wait();

    check_sound("after the kill");
    const Stored after = stored();
    left = after;
    if (kind <= 1) {
      // Exactly the spans committed before the kill moved the totals.
      auto db = database();
      EXPECT_EQ(after.totals, plus(before.totals, booked_after(db, before.last_id)));
    } else if (kind == 2) {
      // Either nothing of the re-match or all of it: a re-match run to its end says what all is.
      auto control = restart();
      ASSERT_EQ(post(*control, "/ipc/match_past_triggers")->status, 200);
      stop(*control);
      const Stored rematched = stored();
      left = rematched;
      EXPECT_TRUE(after.totals == before.totals || after.totals == rematched.totals);
      EXPECT_EQ(after.spans, before.spans);
    } else {
      // Either the data before the import or the imported data, never a mix.
      EXPECT_TRUE(after.same_data(before) || after.same_data(imported))
          << after.spans << " spans; before " << before.spans << ", imported " << imported.spans;
    }
  }
  // The seed gives every kind of round.
  EXPECT_GT(track_rounds, 0);
  EXPECT_GT(rematch_rounds, 0);
  EXPECT_GT(import_rounds, 0);
  // The last kill too is followed by a start.
  auto app = restart();
  EXPECT_NE(app->port, 0);
  stop(*app);
  check_sound("after the last start");
  fs::remove(import_file);
}

}  // namespace
