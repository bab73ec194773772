#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher/automaton.hpp"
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
    // The matcher as a rebuild would leave it for these keywords.
    std::vector<std::string> titles, executables;
    auto map = state->keyword_map.write();
    for (const auto& k : kKeywords) {
      std::string key = k.text;
      for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      (*map)[key] = matcher::KeywordEntry{k.categories, k.id, k.productive};
      if (k.title) titles.push_back(key);
      if (k.executable) executables.push_back(key);
    }
    *state->title_matcher.write() = matcher::Automaton::build(titles);
    *state->executable_name_matcher.write() = matcher::Automaton::build(executables);
    tracker = tracker::TrackerState::start(now);
  }
  ~TrackerLoop() override { platforms::IDLE_DURATION.store(0); }

  tracker::Window window(std::optional<std::string> title, std::optional<std::string> exe = "App") {
    tracker::Window w;
    w.title = std::move(title);
    w.executable_name = std::move(exe);
    w.bundle_identifier = "org.example.app";
    w.date_from = w.date_to = clock();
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
  Strings triggers() {
    return rows("SELECT title, executable_name, date_from, date_to FROM triggers ORDER BY id");
  }
  Strings focused_titles() {
    return rows("SELECT IFNULL(title, 'NULL') FROM triggers JOIN focused_triggers ON trigger_id = triggers.id ORDER BY id");
  }

  tracker_test::FakeClock clock;
  tracker::Clock now = [this] { return clock(); };
  tracker::TrackerState tracker;
};

TEST_F(TrackerLoop, RecordsThePlaceholderThenEachClosedSpanWithItsKeyword) {
  clock.advance_ms(12'500);
  send(window("notes.txt - Editor", "Editor"));
  EXPECT_EQ(triggers(), Strings{"NULL|NULL|2024-05-01 07:00:00+00:00|2024-05-01 07:00:12.500+00:00"});
  EXPECT_EQ(rows("SELECT trigger_id FROM uncategorized_triggers"), Strings{"1"});
  EXPECT_EQ(rows("SELECT category_id, date_created, seconds FROM daily_category_reports"), Strings{"0|2024-05-01|12"});
  EXPECT_EQ(window_events(), 1u);

  send_after(30, "Videos - Player", "Player");
  EXPECT_EQ(triggers().at(1), "notes.txt - Editor|Editor|2024-05-01 07:00:12.500+00:00|2024-05-01 07:00:42.500+00:00");
  EXPECT_EQ(rows("SELECT trigger_id, keyword_id FROM trigger_keywords"), Strings{"2|1001"});
  EXPECT_EQ(rows("SELECT keyword_id, date_created, seconds FROM daily_keyword_reports"), Strings{"1001|2024-05-01|30"});
  EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports ORDER BY category_id"),
            (Strings{"0|12", "3|30"}));
  EXPECT_EQ(count("uncategorized_triggers"), 1);
  EXPECT_EQ(window_events(), 2u);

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
      {"a.cpp - Editor", 3600, "b.cpp - Editor", true},
      {"Team Chat", 10, "b.cpp - Editor", true},
      {"Team Chat", 11, "b.cpp - Editor", false},
      {"Untitled", 5, "b.cpp - Editor", true},  // no keyword: neutral
      {"a.cpp - Editor", 5, "Team Chat", false},
      {"a.cpp - Editor", 5, "Videos", false},
      {"Videos", 5, "b.cpp - Editor", false},
  };
  auto focus_seconds = [&] {
    return std::stoll(rows("SELECT IFNULL(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 1").at(0));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.closing << " for " << c.seconds << " s, then " << c.next);
    send_after(1, c.closing);
    const int64_t closing_id = std::stoll(rows("SELECT MAX(id) FROM triggers").at(0)) + 1;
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

TEST_F(TrackerLoop, SameTitleAndMissingNameKeepTheRunningSpan) {
  // The placeholder has no title: a window without one is the same title and is dropped.
  send_after(3, std::nullopt, "Launcher");
  EXPECT_EQ(count("triggers"), 0);

  send_after(2, "Team Chat", "Messenger");  // records the 5 s placeholder
  const std::string chat_start = rows("SELECT date_to FROM triggers").at(0);
  send_after(5, "Team Chat", "Browser");  // same title from another application
  for (std::optional<std::string> missing : {std::optional<std::string>(), std::optional<std::string>("")}) {
    send_after(5, "Something else", missing);  // no application name: dropped, keywords forgotten
  }
  EXPECT_EQ(count("triggers"), 1);
  EXPECT_EQ(window_events(), 1u);

  send_after(5, "Report", "Writer");
  EXPECT_EQ(triggers().at(1), "Team Chat|Messenger|" + chat_start + "|2024-05-01 07:00:25+00:00");
  EXPECT_EQ(rows("SELECT trigger_id FROM uncategorized_triggers ORDER BY trigger_id"), (Strings{"1", "2"}));
  EXPECT_EQ(count("trigger_keywords"), 0);
  EXPECT_EQ(rows("SELECT seconds FROM daily_category_reports WHERE category_id = 0"), Strings{"25"});
}

TEST_F(TrackerLoop, ASpanUnderOneSecondIsNotWrittenAndKeepsTheProductivityBeforeIt) {
  send_after(5, "a.cpp - Editor");  // productive; records the placeholder
  clock.advance_ms(600);
  send(window("Team Chat"));  // 0.6 s: nothing written, no event
  EXPECT_EQ(count("triggers"), 1);
  EXPECT_EQ(window_events(), 1u);
  // The chat span closes after 20 s; it counts with the editor's productivity, so it is focus.
  send_after(20, "b.cpp - Editor");
  EXPECT_EQ(triggers().at(1).substr(0, 14), "Team Chat|App|");
  EXPECT_EQ(focused_titles(), (Strings{"NULL", "Team Chat"}));
  EXPECT_EQ(rows("SELECT keyword_id FROM trigger_keywords"), Strings{"1003"});
}

TEST_F(TrackerLoop, WhileIdleAWindowReplacesTheCurrentOneUnrecorded) {
  send_after(5, "a.cpp - Editor");
  platforms::IDLE_DURATION.store(300);
  send_after(600, "Videos");
  send_after(10, "Video Player");
  EXPECT_EQ(count("triggers"), 1);
  EXPECT_EQ(window_events(), 1u);

  // At 299 the user counts as present: the replacing window's own span is recorded in full, with
  // the keyword and productivity of the last matched window (the editor's).
  platforms::IDLE_DURATION.store(299);
  send_after(20, "Team Chat");
  EXPECT_EQ(triggers().at(1), "Video Player|App|2024-05-01 07:10:15+00:00|2024-05-01 07:10:35+00:00");
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|20"});
  EXPECT_EQ(window_events(), 2u);
}

TEST_F(TrackerLoop, WakeDropsTheSpanBeforeSleepAndStartsANeutralPlaceholder) {
  send_after(5, "a.cpp - Editor");
  clock.advance(60);
  send(notification::Sleep{});
  clock.advance(3600);
  send(notification::Wake{});
  EXPECT_EQ(window_events(), 1u);
  // 12 s of neutral placeholder before a productive window is no focus; had the editor's
  // productivity survived the wake, it would be.
  send_after(12, "b.cpp - Editor");
  EXPECT_EQ(triggers().at(1), "NULL|NULL|2024-05-01 08:01:05+00:00|2024-05-01 08:01:17+00:00");
  EXPECT_EQ(count("triggers"), 2);
  EXPECT_EQ(count("trigger_keywords"), 0);
  EXPECT_EQ(rows("SELECT trigger_id FROM uncategorized_triggers ORDER BY trigger_id"), (Strings{"1", "2"}));
  EXPECT_EQ(focused_titles(), Strings{"NULL"});  // only the first placeholder (5 s, then productive)
}

TEST_F(TrackerLoop, ASpanOverLocalMidnightIsBookedOnBothDays) {
  clock.set("2024-05-01T23:59:30.250+02:00");
  send(window("a.cpp - Editor"));
  clock.set("2024-05-02T00:00:10.123456+02:00");
  send(window("Videos"));
  EXPECT_EQ(triggers().at(1), "a.cpp - Editor|App|2024-05-01 21:59:30.250+00:00|2024-05-01 22:00:10.123456+00:00");
  EXPECT_EQ(rows("SELECT date_created, seconds FROM daily_keyword_reports ORDER BY id"),
            (Strings{"2024-05-01|30", "2024-05-02|10"}));
  EXPECT_EQ(rows("SELECT date_created, seconds FROM daily_category_reports WHERE category_id = 3 ORDER BY id"),
            (Strings{"2024-05-01|30", "2024-05-02|10"}));
}

TEST_F(TrackerLoop, AfterAFailedWriteTheNewWindowIsCurrentSoNoSpanCountsTwice) {
  db_guard()->execute_batch("ALTER TABLE uncategorized_triggers RENAME TO parked;");
  clock.advance(5);
  notification::CHANNEL().send(window("a.cpp - Editor"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tracker::run_tracker_step(app, tracker, now));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error from Tracker Thread: no such table: uncategorized_triggers\n");
  EXPECT_EQ(window_events(), 0u);
  db_guard()->execute_batch("ALTER TABLE parked RENAME TO uncategorized_triggers;");

  // The placeholder's trigger row stays; the next change records the editor span from its own
  // start, not the placeholder again.
  send_after(15, "Team Chat");
  EXPECT_EQ(triggers(), (Strings{"NULL|NULL|2024-05-01 07:00:00+00:00|2024-05-01 07:00:05+00:00",
                                 "a.cpp - Editor|App|2024-05-01 07:00:05+00:00|2024-05-01 07:00:20+00:00"}));
  EXPECT_EQ(rows("SELECT keyword_id, seconds FROM daily_keyword_reports"), Strings{"1001|15"});

  // An event that cannot be queued is an error of the step after the span was written.
  sink->fail = true;
  EXPECT_THROW(send_after(7, "c.cpp - Editor"), shell::Error);
  sink->fail = false;
  send_after(3, "Videos");
  EXPECT_EQ(count("triggers"), 4);
  EXPECT_EQ(rows("SELECT seconds FROM daily_keyword_reports WHERE keyword_id = 1001 ORDER BY id"), Strings{"18"});
}

}  // namespace
