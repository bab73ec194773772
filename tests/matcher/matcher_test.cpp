/*
 * Tests keyword matching: each test writes categories and keywords through the fixture, then calls
 * generate_matcher, which fills the AppState's title, URL and executable-name automata and its
 * keyword map. match_keywords then takes a list of inputs, each pairing a text with an automaton,
 * and returns the matched keyword ids, their category ids and a productivity verdict. Later tests
 * check three things: a failed build keeps the previous matcher, a new build replaces it, and the
 * migrated seed catalogue builds. A large-catalogue test repeats the start-up steps on a file
 * whose category_keywords index was dropped.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "matcher/fixture.hpp"
#include "matcher/matcher.hpp"

using namespace ostrel;
using matcher::KeywordMatch;
using matcher::MatchInput;
using Text = std::optional<std::string>;

namespace {

// Twelve keywords over four categories on an empty non-seed catalogue, so the counts below follow
// only from these rows.
class MatchRule : public ::testing::Test {
 protected:
  void SetUp() override {
    f.category(100, "Work");
    f.category(101, "Fun");
    f.category(102, "Chat");
    f.category(103, "Tools");
    f.keyword(200, "github.com", "U", "1", {100});
    f.keyword(201, "youtube.com", "U", "0", {101});
    f.keyword(202, "Slack", "TE", "NULL", {102});
    f.keyword(203, "slack", "TE", "NULL");  // read after "Slack": owns the shared key
    f.keyword(204, "Caf\xc3\xa9", "T", "NULL");
    f.keyword(205, "Netflix", "TU", "0", {101}, /*disabled=*/true);
    f.keyword(206, "Reddit", "", "0");
    f.keyword(207, "Docs", "T", "0", {101});
    f.keyword(208, "Terminal", "E", "1", {100, 103});
    f.keyword(209, "", "T", "NULL");
    f.keyword(210, "Note", "T", "NULL");
    f.keyword(211, "Notebook", "T", "1", {100});
    // The automata and map are built from the rows at this moment; later row changes show only
    // after another build.
    matcher::generate_matcher(*f.state);
  }

  // The tracker's order (title, URL, name, bundle) or re-matching's (URL first).
  KeywordMatch match(Text title, Text url, Text name, Text bundle, bool url_first = false) {
    // Each read handle stays alive until match_keywords returns, because the inputs hold pointers
    // into what it gives.
    auto u = f.state->url_matcher.read();
    auto t = f.state->title_matcher.read();
    auto e = f.state->executable_name_matcher.read();
    auto map = f.state->keyword_map.read();
    // The bundle identifier has no automaton of its own and is searched with the executable-name
    // one.
    MatchInput tracking[] = {{&title, &*t}, {&url, &*u}, {&name, &*e}, {&bundle, &*e}};
    MatchInput rematching[] = {{&url, &*u}, {&title, &*t}, {&name, &*e}, {&bundle, &*e}};
    return matcher::match_keywords(url_first ? rematching : tracking, *map);
  }

  test::MatcherFixture f;
};

// Renders a result as "k <keyword ids> c <category ids>" and then p, u or n for productive,
// unproductive or unknown, e.g. "k 208 c 100 103 p".
std::string show(const KeywordMatch& m) {
  std::string s = "k";
  for (auto id : m.keyword_ids) s += " " + std::to_string(id);
  s += " c";
  for (auto id : m.category_ids) s += " " + std::to_string(id);
  s += m.is_productive ? (*m.is_productive ? " p" : " u") : " n";
  return s;
}

}  // namespace

// As the expectations read: in "note then notebook", Note (210, neutral) is found first and
// Notebook (211, productive) then replaces it. In "note, docs", 210 is kept, but the unproductive
// Docs turns the verdict to u.
TEST_F(MatchRule, Table) {
  struct Case {
    const char* what;
    Text title, url, name, bundle;
    bool url_first;
    const char* expected;
  } cases[] = {
      {"nothing present", {}, {}, {}, {}, false, "k c n"},
      {"empty title searched, no match", "", {}, {}, {}, false, "k c n"},
      {"case twins: the later keyword owns the key", "SLACK | general", {}, {}, {}, false, "k 203 c n"},
      {"non-ASCII letter keeps its case", "CAF\xc3\xa9 menu", {}, {}, {}, false, "k 204 c n"},
      {"non-ASCII letter in other case", "CAF\xc3\x89 menu", {}, {}, {}, false, "k c n"},
      {"disabled keyword", "Netflix", "https://netflix.com", {}, {}, false, "k c n"},
      {"all flags off", "Reddit", "reddit", "Reddit", {}, false, "k c n"},
      {"neutral title, unproductive URL, tracking", "Slack", "https://youtube.com/x", {}, {}, false, "k 203 c u"},
      {"neutral title, unproductive URL, re-matching", "Slack", "https://youtube.com/x", {}, {}, true, "k 201 c 101 u"},
      {"unproductive title, productive URL, tracking", "Docs", "https://github.com", {}, {}, false, "k 200 c 100 p"},
      {"unproductive title, productive URL, re-matching", "Docs", "https://github.com", {}, {}, true, "k 200 c 100 p"},
      {"same keyword in two texts counts once", {}, {}, "Slack", "com.slack.desktop", false, "k 203 c n"},
      {"bundle identifier searched with the name automaton",
       {},
       {},
       {},
       "org.example.terminal",
       false,
       "k 208 c 100 103 p"},
      {"title automaton does not see name-only keywords", "Terminal", {}, {}, {}, false, "k c n"},
      {"longest at the same start", "my notebook", {}, {}, {}, false, "k 211 c 100 p"},
      {"a later productive keyword wins over the first", "note then notebook", {}, {}, {}, false, "k 211 c 100 p"},
      {"first of several neutral keywords kept", "note and slack", {}, {}, {}, false, "k 210 c n"},
      {"unproductive anywhere makes the result unproductive", "note, docs", {}, {}, {}, false, "k 210 c u"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(match(c.title, c.url, c.name, c.bundle, c.url_first)), c.expected) << c.what;
}

// The map holds 9 keys: 12 keywords minus 205 (disabled) and 209 (empty), with 202 and 203 sharing
// "slack".
TEST_F(MatchRule, MapAndPatternsFollowTheKeywordRows) {
  auto map = f.state->keyword_map.read();
  EXPECT_FALSE(map->contains("netflix"));  // disabled
  ASSERT_TRUE(map->contains("reddit"));    // no flags: a key, but no pattern
  EXPECT_EQ(map->find("reddit")->second.productivity, false);
  EXPECT_FALSE(map->contains(""));  // an empty keyword is skipped
  EXPECT_EQ(map->find("slack")->second.id, 203);
  EXPECT_EQ(map->find("terminal")->second.categories, (std::vector<db_types::Category>{{100, "Work"}, {103, "Tools"}}));
  EXPECT_EQ(f.state->title_matcher.read()->pattern_count(), 6u);  // Slack twice, Café, Docs, Note, Notebook
  // github.com and youtube.com; Netflix has the URL flag but is disabled.
  EXPECT_EQ(f.state->url_matcher.read()->pattern_count(), 2u);
  // Slack, slack and Terminal, the keywords with the E flag.
  EXPECT_EQ(f.state->executable_name_matcher.read()->pattern_count(), 3u);
}

TEST_F(MatchRule, UnknownMatchEndsTheScanOfItsText) {
  // As after a rebuild that left the map without the automata's patterns.
  auto automaton = matcher::Automaton::build({"slack", "docs"});
  matcher::KeywordMap empty;
  Text title = "slack docs";
  // Neither "slack" nor "docs" is a key in the empty map, so the result is empty.
  MatchInput in[] = {{&title, &automaton}};
  EXPECT_EQ(show(matcher::match_keywords(in, empty)), "k c n");
}

TEST_F(MatchRule, FailedRebuildKeepsThePreviousMatcher) {
  // Without category_keywords the build throws, and the matcher from SetUp must keep answering.
  f.exec("DROP TABLE category_keywords;");
  EXPECT_THROW(matcher::generate_matcher(*f.state), std::exception);
  EXPECT_EQ(show(match("Docs", {}, {}, {})), "k 207 c 101 u");
  EXPECT_EQ(f.state->keyword_map.read()->size(), 9u);
}

TEST_F(MatchRule, RebuildReplacesEverything) {
  // After this, Docs no longer matches, and Note is also searched in URLs.
  f.exec("UPDATE keywords SET is_disabled = 1 WHERE id = 207; UPDATE keywords SET check_in_url = 1 WHERE id = 210;");
  matcher::generate_matcher(*f.state);
  // Only the URL matches, through 210, which has no categories and no productivity, hence n.
  EXPECT_EQ(show(match("Docs", "https://example.org/note", {}, {})), "k 210 c n");
}

// seed=true keeps the migrated catalogue instead of clearing it.
TEST(SeedCatalogue, BuildsFromTheMigratedDatabase) {
  test::MatcherFixture f(/*seed=*/true);
  matcher::generate_matcher(*f.state);
  EXPECT_EQ(f.state->keyword_map.read()->size(), 298u);
  auto u = f.state->url_matcher.read();
  auto t = f.state->title_matcher.read();
  auto e = f.state->executable_name_matcher.read();
  auto map = f.state->keyword_map.read();
  Text title = "main.py - Python", url, name = "Slack", bundle;
  MatchInput in[] = {{&title, &*t}, {&url, &*u}, {&name, &*e}, {&bundle, &*e}};
  auto m = matcher::match_keywords(in, *map);
  ASSERT_EQ(m.keyword_ids.size(), 1u);
  EXPECT_EQ(m.keyword_ids[0], map->find("python")->second.id);
}

// A database written before the start-up index on category_keywords(keyword_id) existed, holding
// 20,000 keywords besides the seed: the start-up steps (migrations with the start-up indexes, then
// the first matcher build) make the index and build everything, each category list in link order.
TEST(LargeCatalogue, StartUpWithTwentyThousandKeywords) {
  // The name carries the process id, so parallel runs use different files.
  auto file = std::filesystem::temp_directory_path() /
              ("ostrel-matcher-large-" + std::to_string(getpid()) + ".sqlite3");
  // Removes the database and its WAL and shared-memory files; it runs first to clear leftovers and
  // again at the end.
  auto remove_files = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  };
  remove_files();
  {
    auto conn = sqlite::Connection::open(file.string());
    migrations::bring_to_latest(conn);
    // Leaves the database as it was before the start-up index existed.
    conn.execute_batch("DROP INDEX category_keywords_keyword_id_index;");
    // One transaction for all 50 categories, 20,000 keywords and 22,000 links.
    sqlite::Transaction tx(conn);
    for (int g = 0; g < 50; ++g)
      conn.prepare("INSERT INTO categories(id, name) VALUES (?1, ?2)")
          .bind_all(100 + g, "Group " + std::to_string(g))
          .run();
    // Each keyword is searched in titles only and is productive.
    auto kw = conn.prepare(
        "INSERT INTO keywords(id, keyword, check_in_title, is_productive) VALUES (?1, ?2, TRUE, TRUE)");
    auto link = conn.prepare("INSERT INTO category_keywords(category_id, keyword_id) VALUES (?1, ?2)");
    // For example, i = 10 gives id 10010, linked to 111 and then to 110; i = 19999 gives id 29999,
    // linked to 100 + 19999 % 50 = 149.
    for (int i = 0; i < 20000; ++i) {
      int64_t id = 10000 + i;
      kw.bind_all(id, "catalogue keyword " + std::to_string(i)).run();
      // The statement is reset after each run so it can be bound again.
      kw.reset();
      // Every tenth keyword is linked to a second category first, whose id is the higher one.
      if (i % 10 == 0) link.bind_all(100 + (i + 1) % 50, id).run(), link.reset();
      link.bind_all(100 + i % 50, id).run();
      link.reset();
    }
    tx.commit();
  }

  // The timing covers opening, migrating (which makes the index again) and the first build.
  auto started = std::chrono::steady_clock::now();
  auto conn = sqlite::Connection::open(file.string());
  migrations::bring_to_latest(conn);
  auto state = std::make_shared<AppState>(std::move(conn));
  matcher::generate_matcher(*state);
  // Far above what it takes; without the index and with one category lookup per keyword it took
  // tens of seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  {
    auto db = state->db.lock();
    EXPECT_EQ(db->user_version(), 21);
    auto index = db->prepare("SELECT count(*) FROM sqlite_master WHERE name = 'category_keywords_keyword_id_index'");
    index.step();
    EXPECT_EQ(index.column_int64(0), 1);
  }
  {
    auto title = state->title_matcher.read();
    auto map = state->keyword_map.read();
    // 20,000 catalogue keys plus the 298 of the seed.
    EXPECT_EQ(map->size(), 20298u);
    EXPECT_EQ(map->find("catalogue keyword 7")->second.categories, (std::vector<db_types::Category>{{107, "Group 7"}}));
    // Category 111 was linked before 110, so the list follows link order rather than id order.
    EXPECT_EQ(map->find("catalogue keyword 10")->second.categories,
              (std::vector<db_types::Category>{{111, "Group 11"}, {110, "Group 10"}}));
    // The upper-case text still finds the lower-case key, and the absent second text adds nothing.
    Text text = "Catalogue Keyword 19999", none;
    MatchInput in[] = {{&text, &*title}, {&none, &*title}};
    auto m = matcher::match_keywords(in, *map);
    EXPECT_EQ(m.keyword_ids, std::vector<int64_t>{29999});
    EXPECT_EQ(m.category_ids, std::vector<int64_t>{149});
  }
  remove_files();
}
