// The running span's lists come from the catalogue of its match; after a rebuild of the matcher
// (an edit of the catalogue, an import) it is matched again before it is stored.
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

class Rematch : public tracker_test::DatabaseTest {
 protected:
  Rematch() : clock("2024-05-01T09:00:00+02:00") {
    platforms::IDLE_DURATION.store(0);
    db_guard()->execute_batch("INSERT INTO keywords(id, keyword) VALUES (1001, 'editor'), (1002, 'code');");
    *state->title_matcher.write() = matcher::Automaton::build(std::vector<std::string>{"editor"});
    point_editor_at(1001, 3);
    tracker = tracker::TrackerState::start(now);
  }
  // The catalogue as a rebuild leaves it: the title "editor" matches `keyword` in `category`.
  void point_editor_at(int64_t keyword, int64_t category) {
    (*state->keyword_map.write())["editor"] = matcher::KeywordEntry{{{category, "Some"}}, keyword, true};
  }
  void change(int64_t seconds, std::string title) {
    clock.advance(seconds);
    tracker::Window w;
    w.title = std::move(title);
    w.executable_name = "App";
    clock.stamp(w);
    tracker::handle_notification(app, tracker, w, now);
  }

  tracker_test::FakeClock clock;
  tracker::Clock now = [this] { return clock.moment(); };
  tracker::TrackerState tracker;
};

TEST_F(Rematch, TheRunningSpanTakesTheListsOfTheLatestRebuild) {
  change(5, "a - Editor");
  // Changed without a rebuild: the running span keeps the lists of its match.
  point_editor_at(1002, 8);
  change(10, "notes");
  // Changed by a rebuild while the editor runs: it is stored with the new lists.
  change(10, "b - Editor");
  point_editor_at(1002, 8);
  state->matcher_generation.fetch_add(1);
  change(20, "notes");
  EXPECT_EQ(rows("SELECT t.title, k.keyword_id FROM triggers t JOIN trigger_keywords k ON k.trigger_id = t.id "
                 "ORDER BY t.id"),
            (Strings{"a - Editor|1001", "b - Editor|1002"}));
  EXPECT_EQ(rows("SELECT category_id, seconds FROM daily_category_reports WHERE category_id IN (3, 8) ORDER BY 1"),
            (Strings{"3|10", "8|20"}));
}

}  // namespace
