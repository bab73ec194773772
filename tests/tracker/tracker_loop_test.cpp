#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/migrations.hpp"

#include "matcher/automaton.hpp"
#include "matcher/match_past_triggers.hpp"
#include "platforms/idle_duration.hpp"
#include "tracker/tracker.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace ostrel;
using Strings = std::vector<std::string>;

struct TestKeyword {
  int64_t id;
  const char* text;
  std::optional<bool> productive;
  std::vector<db_types::Category> categories;
  bool title, executable;
};

// editor: productive (Code); videos: unproductive (Entertainment); chat: neutral (two categories).
const std::vector<TestKeyword> kKeywords = {
    {1001, "Editor", true, {{3, "Code"}}, true, true},
    {1002, "Videos", false, {{8, "Entertainment"}}, true, false},
    {1003, "Chat", std::nullopt, {{13, "Messaging"}, {15, "Personal"}}, true, false},
};

class TrackerLoop : public tracker_test::DatabaseTest {
 protected:
  TrackerLoop() : clock("2024-05-01T09:00:00+02:00") {
    platforms::IDLE_DURATION.store(0);
    {
      auto db = db_guard();
      for (const auto& k : kKeywords)
        db->prepare("INSERT INTO keywords(id, keyword, is_productive) VALUES (?1, ?2, ?3)")
            .bind_all(k.id, k.text, k.productive)
            .run();
    }
    // The matcher as a rebuild would leave it for these keywords. Each lock is taken on its own, so
    // the fixture never holds the map while it takes an automaton (the state's order is the reverse).
    std::vector<std::string> titles, executables;
    matcher::KeywordMap map;
    for (const auto& k : kKeywords) {
      std::string key = k.text;
      for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      map[key] = matcher::KeywordEntry{k.categories, k.id, k.productive};
      if (k.title) titles.push_back(key);
      if (k.executable) executables.push_back(key);
    }
    *state->title_matcher.write() = matcher::Automaton::build(titles);
    *state->executable_name_matcher.write() = matcher::Automaton::build(executables);
    *state->keyword_map.write() = std::move(map);
    tracker = tracker::TrackerState::start(now);
  }
  ~TrackerLoop() override { platforms::IDLE_DURATION.store(0); }

  // A snapshot of one window of one program; each title is its own window unless told otherwise.
  tracker::Window window(std::optional<std::string> title, std::optional<std::string> exe = "App",
                         std::optional<uint64_t> window_id = std::nullopt) {
    tracker::Window w;
    w.source = {100, window_id ? *window_id : std::hash<std::string>{}(title.value_or(""))};
    w.title = std::move(title);
    w.executable_name = std::move(exe);
    w.bundle_identifier = "org.example.app";
    clock.stamp(w);
    return w;
  }
  void send(notification::Notification n) { tracker::handle_notification(app, tracker, std::move(n), now); }
  void send_after(int64_t seconds, std::optional<std::string> title, std::optional<std::string> exe = "App") {
    clock.advance(seconds);
    send(window(std::move(title), std::move(exe)));
  }
  // newWindowData events so far; each must carry the integer 0.
  size_t window_events() {
    for (auto& [name, payload] : sink->events) {
      EXPECT_EQ(name, "newWindowData");
      EXPECT_EQ(payload, nlohmann::json(0));
    }
    return sink->events.size();
  }
  Strings triggers() { return rows("SELECT title, executable_name, date_from, date_to FROM triggers ORDER BY id"); }
  Strings focused_titles() {
    return rows(
        "SELECT IFNULL(title, 'NULL') FROM triggers JOIN focused_triggers ON trigger_id = triggers.id ORDER BY id");
  }

  tracker_test::FakeClock clock;
  tracker::Clock now = [this] { return clock.moment(); };
  tracker::TrackerState tracker;
};

TEST_F(TrackerLoop, NeverBooksThePlaceholderAndBooksEachClosedSpanWithItsKeyword) {
  // The start placeholder (nothing seen yet) ends at the first window and is not booked.
  clock.advance_ms(12'500);
  send(window("notes.txt - Editor", "Editor"));
  EXPECT_EQ(count("triggers"), 0);
  EXPECT_EQ(window_events(), 0u);

  send_after(30, "Videos - Player", "Player");
  EXPECT_EQ(triggers().at(0), "notes.txt - Editor|Editor|2024-05-01 07:00:12.500+00:00|2024-05-01 07:00:42.500+00:00");
  EXPECT_EQ(rows("SELECT trigger_id, keyword_id FROM trigger_keywords"), Strings{"1|1001"});
  EXPECT_EQ(rows("SELECT keyword_id, date_created, seconds FROM daily_keyword_reports"), Strings{"1001|2024-05-01|30"});
  EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports ORDER BY category_id"), (Strings{"3|30"}));
  EXPECT_EQ(count("uncategorized_triggers"), 0);
  EXPECT_EQ(window_events(), 1u);

  // A keyword with two categories books both, in the map's order.
  send_after(4, "Team Chat", "Messenger");
  send_after(6, "Desktop", "Files");
  EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports WHERE category_id > 3 ORDER BY id"),
            (Strings{"8|4", "13|6", "15|6"}));
}

TEST_F(TrackerLoop, FocusNeedsAProductiveNextWindowAfterAProductiveOrShortNeutralSpan) {
  struct Case {
    const char* closing;
    int64_t seconds;
    const char* next;
    bool focus;
  } cases[] = {
      {"a.cpp - Editor", 3600, "b.cpp - Editor", true}, {"Team Chat", 10, "b.cpp - Editor", true},
      {"Team Chat", 11, "b.cpp - Editor", false},       {"Untitled", 5, "b.cpp - Editor", true},  // no keyword: neutral
      {"a.cpp - Editor", 5, "Team Chat", false},        {"a.cpp - Editor", 5, "Videos", false},
      {"Videos", 5, "b.cpp - Editor", false},
  };
  auto focus_seconds = [&] {
    return std::stoll(rows("SELECT IFNULL(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 1").at(0));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.closing << " for " << c.seconds << " s, then " << c.next);
    send_after(1, c.closing);
    const int64_t closing_id = std::stoll(rows("SELECT IFNULL(MAX(id), 0) FROM triggers").at(0)) + 1;
    const int64_t focus_before = focus_seconds();
    send_after(c.seconds, c.next);
    bool focused = !rows("SELECT 1 FROM focused_triggers WHERE trigger_id = " + std::to_string(closing_id)).empty();
    EXPECT_EQ(focused, c.focus);
    EXPECT_EQ(focus_seconds() - focus_before, c.focus ? c.seconds : 0);
    send_after(1, "Untitled (reset)");
  }
  // A focus span keeps its keyword links and totals beside the focus ones.
  db_guard()->execute_batch("DELETE FROM daily_category_reports; DELETE FROM daily_keyword_reports;");
  send_after(1, "c.cpp - Editor");
  send_after(20, "d.cpp - Editor");
  // The 1 s neutral span before the editor counts as focus too.
  EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports ORDER BY category_id"),
            (Strings{"0|1", "1|21", "3|20"}));
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|20"});
}

TEST_F(TrackerLoop, EveryChangeOfProgramOrWindowIsAChangeWhateverItsTitleOrName) {
  send_after(2, "bash", "Terminal");  // ends the placeholder, which is not booked
  send_after(5, "bash", "Terminal");  // the same window again (a second message for one switch)
  send_after(5, "bash", "Console");   // another program, the same title
  clock.advance(5);
  send(window("bash", "Console", 2));  // another window of that program, the same title
  // No application name (a window without a class): recorded, and matched by its title.
  send_after(5, "a.cpp - Editor", std::nullopt);
  send_after(5, "b.cpp - Editor", "");
  send_after(5, "Report", "Writer");
  EXPECT_EQ(rows("SELECT title, IFNULL(executable_name, 'NULL'), date_from, date_to FROM triggers ORDER BY id"),
            (Strings{"bash|Terminal|2024-05-01 07:00:02+00:00|2024-05-01 07:00:12+00:00",
                     "bash|Console|2024-05-01 07:00:12+00:00|2024-05-01 07:00:17+00:00",
                     "bash|Console|2024-05-01 07:00:17+00:00|2024-05-01 07:00:22+00:00",
                     "a.cpp - Editor|NULL|2024-05-01 07:00:22+00:00|2024-05-01 07:00:27+00:00",
                     "b.cpp - Editor||2024-05-01 07:00:27+00:00|2024-05-01 07:00:32+00:00"}));
  EXPECT_EQ(rows("SELECT trigger_id, keyword_id FROM trigger_keywords ORDER BY trigger_id"),
            (Strings{"4|1001", "5|1001"}));
  EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports ORDER BY category_id"),
            (Strings{"0|20", "1|10", "3|10"}));
  // Focus: the second console window (neutral, 5 s, then productive) and the first editor.
  EXPECT_EQ(focused_titles(), (Strings{"bash", "a.cpp - Editor"}));
  EXPECT_EQ(window_events(), 5u);
}

TEST_F(TrackerLoop, TitleChangesInTheFirstSecondOfASpanGoOnUnderTheNewTitle) {
  // A terminal retitles itself every 0.5 s for 11 s: each span lasts a second and all of the time
  // is booked, under the title it had at the end of each span.
  clock.advance(2);
  send(window("make 0", "Terminal", 9));
  for (int i = 1; i <= 21; ++i) {
    clock.advance_ms(500);
    send(window("make " + std::to_string(i), "Terminal", 9));
  }
  clock.advance_ms(500);
  send(window("Report", "Writer"));
  EXPECT_EQ(rows("SELECT SUM(seconds) FROM daily_category_reports WHERE category_id = 0"), Strings{"11"});
  EXPECT_EQ(rows("SELECT title, date_from FROM triggers ORDER BY id LIMIT 2"),
            (Strings{"make 1|2024-05-01 07:00:02+00:00", "make 3|2024-05-01 07:00:03+00:00"}));
  EXPECT_EQ(rows("SELECT MAX(date_to) FROM triggers"), Strings{"2024-05-01 07:00:13+00:00"});

  // The new title is matched: the span is the editor's, productive, with its keyword.
  clock.advance(3);
  send(window("notes.txt", "Writer", 5));
  clock.advance_ms(400);
  send(window("notes.txt - Editor", "Writer", 5));
  send_after(4, "Videos");
  EXPECT_EQ(rows("SELECT title, keyword_id FROM triggers JOIN trigger_keywords ON trigger_id = id "
                 "WHERE title LIKE 'notes%'"),
            Strings{"notes.txt - Editor|1001"});
  EXPECT_EQ(rows("SELECT seconds FROM daily_keyword_reports WHERE keyword_id = 1001"), Strings{"4"});
}

TEST_F(TrackerLoop, ASpanUnderOneSecondIsNotWrittenAndKeepsTheProductivityBeforeIt) {
  send_after(5, "Desktop");
  send_after(5, "a.cpp - Editor");  // productive
  clock.advance_ms(600);
  send(window("Team Chat"));  // another window after 0.6 s: nothing written, no event
  EXPECT_EQ(count("triggers"), 1);
  EXPECT_EQ(window_events(), 1u);
  // The chat span closes after 20 s; it counts with the editor's productivity, so it is focus.
  send_after(20, "b.cpp - Editor");
  EXPECT_EQ(triggers().at(1).substr(0, 14), "Team Chat|App|");
  EXPECT_EQ(focused_titles(), (Strings{"Desktop", "Team Chat"}));
  EXPECT_EQ(rows("SELECT keyword_id FROM trigger_keywords"), Strings{"1003"});
}

TEST_F(TrackerLoop, WhileIdleAWindowReplacesTheCurrentOneAfterBookingItUpToTheLastInput) {
  send_after(5, "a.cpp - Editor");
  // 600 s later the counter says 300 s idle: the editor's span is booked up to the last input
  // (300 s of it), then the new window replaces it unrecorded.
  platforms::IDLE_DURATION.store(300);
  send_after(600, "Videos");
  send_after(10, "Video Player");
  EXPECT_EQ(triggers().at(0), "a.cpp - Editor|App|2024-05-01 07:00:05+00:00|2024-05-01 07:05:05+00:00");
  EXPECT_EQ(count("triggers"), 1);
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|300"});
  EXPECT_EQ(window_events(), 1u);

  // At 299 the user counts as present: the replacing window's own span is recorded in full, with
  // the keyword and productivity of the last matched window (the editor's).
  platforms::IDLE_DURATION.store(299);
  send_after(20, "Team Chat");
  EXPECT_EQ(triggers().at(1), "Video Player|App|2024-05-01 07:10:15+00:00|2024-05-01 07:10:35+00:00");
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|320"});
  EXPECT_EQ(window_events(), 2u);
}

TEST_F(TrackerLoop, TimeAwayIsNeverBookedOnlyTheWorkBeforeAndAfterIt) {
  auto at = [&](int64_t seconds_ago) { return local_time::to_local(clock.at - std::chrono::seconds(seconds_ago)); };
  send_after(1, "a.cpp - Editor");
  // 10 s of work, then 310 s away: the monitor speaks when its count passes the limit (about 300 s
  // after the last input), and again when input is back.
  clock.advance(10 + 305);
  send(notification::IdleSince{at(305)});
  EXPECT_EQ(triggers().at(0), "a.cpp - Editor|App|2024-05-01 07:00:01+00:00|2024-05-01 07:00:11+00:00");
  // A window change while away replaces the window unrecorded, lists and productivity kept.
  send_after(3, "Desktop", "Files");
  clock.advance(2);
  send(notification::ActiveSince{at(0)});
  // Back at 07:05:21: 7 s on the desktop window, booked to the editor's keyword.
  send_after(7, "Videos");
  EXPECT_EQ(triggers().at(1), "Desktop|Files|2024-05-01 07:05:21+00:00|2024-05-01 07:05:28+00:00");
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|17"});
  EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports WHERE category_id > 1"), Strings{"3|17"});
  // The editor's productive span before the time away counts as focus (the same window went on).
  EXPECT_EQ(focused_titles(), (Strings{"a.cpp - Editor"}));
  EXPECT_EQ(count("triggers"), 2);

  // The same window all along: 10 s of work, away, 4 s of work after input came back.
  send_after(1, "b.cpp - Editor");
  clock.advance(10 + 305);
  send(notification::IdleSince{at(305)});
  clock.advance(6);
  send(notification::ActiveSince{at(1)});
  send_after(3, "Videos again");
  EXPECT_EQ(rows("SELECT date_from, date_to FROM triggers WHERE title = 'b.cpp - Editor' ORDER BY id"),
            (Strings{"2024-05-01 07:05:29+00:00|2024-05-01 07:05:39+00:00",
                     "2024-05-01 07:10:49+00:00|2024-05-01 07:10:53+00:00"}));
}

TEST_F(TrackerLoop, SleepRecordsTheSpanUpToTheSleepAndWakeStartsAPlaceholderThatIsNeverBooked) {
  send_after(5, "a.cpp - Editor");
  clock.advance(60);
  send(notification::Sleep{});
  EXPECT_EQ(triggers().at(0), "a.cpp - Editor|App|2024-05-01 07:00:05+00:00|2024-05-01 07:01:05+00:00");
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|60"});
  clock.advance(3600);
  send(notification::Wake{});
  EXPECT_EQ(window_events(), 1u);
  // The 12 s from the wake to the first window are not booked; the editor window after them is.
  send_after(12, "b.cpp - Editor");
  EXPECT_EQ(count("triggers"), 1);
  send_after(4, "Videos");
  EXPECT_EQ(triggers().at(1), "b.cpp - Editor|App|2024-05-01 08:01:17+00:00|2024-05-01 08:01:21+00:00");
  EXPECT_EQ(count("uncategorized_triggers"), 0);
  // The span closed by the sleep has no productive successor.
  EXPECT_EQ(focused_titles(), Strings{});
}

TEST_F(TrackerLoop, FinishRecordsTheRunningSpanUpToTheExitAndNothingAfter) {
  struct Case {
    const char* name;
    int64_t ms_before_exit;
    uint64_t idle;
    Strings spans_after;  // date_to of the editor span, if one is written
  } cases[] = {
      {"a span of 42.5 s", 42'500, 0, {"2024-05-01 07:00:43.500+00:00"}},
      {"under one second", 600, 0, {}},
      {"the user away", 400'000, 350, {"2024-05-01 07:00:51+00:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_guard()->execute_batch(
        "DELETE FROM triggers; DELETE FROM uncategorized_triggers; DELETE FROM focused_triggers;");
    clock.set("2024-05-01T09:00:00+02:00");
    tracker = tracker::TrackerState::start(now);
    platforms::IDLE_DURATION.store(0);
    send_after(1, "a.cpp - Editor");
    clock.advance_ms(c.ms_before_exit);
    platforms::IDLE_DURATION.store(c.idle);
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    send(notification::Finish{clock(), done});
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(rows("SELECT date_to FROM triggers WHERE title = 'a.cpp - Editor'"), c.spans_after);
    platforms::IDLE_DURATION.store(0);
    send_after(5, "Videos");
    send(notification::Sleep{});
    EXPECT_EQ(count("triggers"), static_cast<int64_t>(c.spans_after.size())) << "nothing after the exit";
  }
}

TEST_F(TrackerLoop, ASpanOverLocalMidnightIsBookedOnBothDays) {
  clock.set("2024-05-01T23:59:30.250+02:00");
  send(window("a.cpp - Editor"));
  clock.move_to("2024-05-02T00:00:10.123456+02:00");
  send(window("Videos"));
  EXPECT_EQ(triggers().at(0), "a.cpp - Editor|App|2024-05-01 21:59:30.250+00:00|2024-05-01 22:00:10.123456+00:00");
  EXPECT_EQ(rows("SELECT date_created, seconds FROM daily_keyword_reports ORDER BY id"),
            (Strings{"2024-05-01|30", "2024-05-02|10"}));
  EXPECT_EQ(rows("SELECT date_created, seconds FROM daily_category_reports WHERE category_id = 3 ORDER BY id"),
            (Strings{"2024-05-01|30", "2024-05-02|10"}));
}

TEST_F(TrackerLoop, AFailedWriteKeepsTheSpanCurrentSoTheNextChangeStoresItWhole) {
  send_after(5, "a.cpp - Editor");
  // Another writer holds the database: the write fails, nothing of the editor span is stored.
  const auto path = std::filesystem::temp_directory_path() / ("ostrel-locked-" + std::to_string(::getpid()));
  {
    auto db = db_guard();
    *db = sqlite::Connection::open(path.string(), sqlite::kDefaultOpenFlags, 0);
    migrations::bring_to_latest(*db);
    for (const auto& k : kKeywords)
      db->prepare("INSERT INTO keywords(id, keyword, is_productive) VALUES (?1, ?2, ?3)")
          .bind_all(k.id, k.text, k.productive)
          .run();
  }
  auto other = sqlite::Connection::open(path.string());
  other.execute_batch("BEGIN IMMEDIATE");
  clock.advance(15);
  notification::CHANNEL().send(window("Team Chat"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tracker::run_tracker_step(app, tracker, now));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error from Tracker Thread: database is locked\n");
  EXPECT_EQ(count("triggers"), 0);
  EXPECT_EQ(window_events(), 0u);
  other.execute_batch("ROLLBACK");

  // The next change stores the editor span from its own start, with its keyword and productivity;
  // the chat window that came during the failure is not recorded.
  send_after(10, "b.cpp - Editor");
  EXPECT_EQ(triggers(), Strings{"a.cpp - Editor|App|2024-05-01 07:00:05+00:00|2024-05-01 07:00:30+00:00"});
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|25"});
  EXPECT_EQ(focused_titles(), Strings{"a.cpp - Editor"});

  // A broken table: the same, once it is mended.
  db_guard()->execute_batch("ALTER TABLE trigger_keywords RENAME TO parked;");
  EXPECT_THROW(send_after(7, "Videos"), sqlite::Error);
  db_guard()->execute_batch("ALTER TABLE parked RENAME TO trigger_keywords;");
  send_after(3, "Videos");
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports ORDER BY id"), Strings{"1001|35"});
  EXPECT_EQ(count("triggers"), 2);

  // An event that cannot be queued is an error of the step after the span was written: the new
  // window is current, so the span is not written again.
  sink->fail = true;
  EXPECT_THROW(send_after(7, "c.cpp - Editor"), shell::Error);
  sink->fail = false;
  send_after(3, "Videos");
  EXPECT_EQ(count("triggers"), 4);
  EXPECT_EQ(rows("SELECT seconds FROM daily_keyword_reports WHERE keyword_id = 1001 ORDER BY id"), Strings{"38"});
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
}

}  // namespace

TEST_F(TrackerLoop, ManyShortSpansAreBookedAsLongAsTheyLastedAndARematchKeepsEveryTotal) {
  // 179 spans of 1 to 60 s with fractions of a second, across local midnight, over the three
  // keywords and windows without one.
  clock.set("2024-05-01T23:40:00+02:00");
  tracker = tracker::TrackerState::start(now);
  const char* titles[] = {"a.cpp - Editor", "Videos", "Team Chat", "Untitled"};
  uint32_t seed = 12345;
  int64_t exact_ms = 0;
  send(window("start"));
  for (int i = 0; i < 179; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int64_t ms = 1000 + static_cast<int64_t>(seed >> 8) % 59'000;
    clock.advance_ms(ms);
    exact_ms += ms;
    send(window(std::string(titles[i % 4]) + " " + std::to_string(i)));
  }
  ASSERT_EQ(count("triggers"), 179);
  int64_t booked = 0;
  for (const auto& row : rows("SELECT seconds FROM daily_keyword_reports")) booked += std::stoll(row);
  for (const auto& row : rows("SELECT seconds FROM daily_category_reports WHERE category_id = 0"))
    booked += std::stoll(row);
  // Each span once: to its keyword, or to category 0 without one.
  const double exact = static_cast<double>(exact_ms) / 1000.0;
  EXPECT_NEAR(static_cast<double>(booked), exact, exact * 0.01) << "booked " << booked << " s for " << exact << " s";
  EXPECT_EQ(rows("SELECT COUNT(DISTINCT date_created) FROM daily_category_reports"), Strings{"2"});

  // Every day total, as "kind|id|date|seconds".
  auto day_totals = [&] {
    Strings all;
    for (const char* sql :
         {"SELECT 'keyword', keyword_id, date_created, seconds FROM daily_keyword_reports ORDER BY 2, 3",
          "SELECT 'category', category_id, date_created, seconds FROM daily_category_reports ORDER BY 2, 3"})
      for (auto& row : rows(sql)) all.push_back(row);
    return all;
  };
  const Strings recorded = day_totals();
  matcher::match_past_triggers(app.state<AppState>(), app.events());
  EXPECT_EQ(day_totals(), recorded);
}

TEST_F(TrackerLoop, AJumpOfTheWallClockNeitherDropsNorStretchesTheRunningSpan) {
  struct Case {
    const char* name;
    const char* jump_to;  // the wall time 2 s into the 4 s span
    Strings spans;        // title, date_from, date_to
  } cases[] = {
      {"back by an hour",
       "2024-05-01T08:00:07+02:00",
       {"a.cpp - Editor|2024-05-01 07:00:05+00:00|2024-05-01 07:00:09+00:00",
        "Videos|2024-05-01 06:00:09+00:00|2024-05-01 06:00:12+00:00"}},
      {"forward by a day",
       "2024-05-02T09:00:07+02:00",
       {"a.cpp - Editor|2024-05-01 07:00:05+00:00|2024-05-01 07:00:09+00:00",
        "Videos|2024-05-02 07:00:09+00:00|2024-05-02 07:00:12+00:00"}},
      {"a drift of 2 s",
       "2024-05-01T09:00:09+02:00",
       {"a.cpp - Editor|2024-05-01 07:00:05+00:00|2024-05-01 07:00:09+00:00",
        "Videos|2024-05-01 07:00:11+00:00|2024-05-01 07:00:14+00:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_guard()->execute_batch(
        "DELETE FROM triggers; DELETE FROM trigger_keywords; DELETE FROM uncategorized_triggers; "
        "DELETE FROM focused_triggers; DELETE FROM daily_keyword_reports; DELETE FROM daily_category_reports;");
    clock.set("2024-05-01T09:00:00+02:00");
    tracker = tracker::TrackerState::start(now);
    send_after(5, "a.cpp - Editor");
    clock.advance(2);
    // The wall clock is set; the monotonic clock goes on.
    clock.set(c.jump_to);
    send_after(2, "Videos");
    send_after(3, "Desktop");
    EXPECT_EQ(rows("SELECT title, date_from, date_to FROM triggers ORDER BY id"), c.spans);
    // The editor's 4 s and the videos' 3 s, never 86,404 s or nothing.
    EXPECT_EQ(rows("SELECT keyword_id, SUM(seconds) FROM daily_keyword_reports GROUP BY 1 ORDER BY 1"),
              (Strings{"1001|4", "1002|3"}));
  }
}
