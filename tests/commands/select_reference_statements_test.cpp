// The paged category list, the keyword and productivity reports and the timeline read their rows
// in forms of their own, chosen for speed on a year of data. Each is checked here against the plain
// statement it stands for, run on the same small fixture: the answers must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <tuple>

#include "commands/select_commands/timeline.hpp"
#include "commands/select_fixture.hpp"
#include "commands/utils/utils.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

constexpr int64_t kOther = 1004;          // "delta", productive, in category 1010 only
constexpr int64_t kOtherCategory = 1010;  // "Second", holds delta and beta

// A write between two calls: a statement text, or a write of another kind with a description.
struct Write {
  Write(const char* sql) : what(sql) {}  // NOLINT(google-explicit-constructor): the tables list texts
  Write(const char* what, std::function<void()> run) : what(what), run(std::move(run)) {}
  const char* what;
  std::function<void()> run;
};

class ReferenceStatements : public QueryFixture {
 protected:
  ReferenceStatements() {
    h.exec(
        "INSERT INTO keywords (id, keyword, check_in_title, check_in_url, check_in_executable_name, is_disabled, "
        "is_productive) VALUES (1004, 'delta', 1, 1, 1, 0, 1);"
        "INSERT INTO categories (id, name) VALUES (1010, 'Second');"
        "INSERT INTO category_keywords (category_id, keyword_id) VALUES (1010, 1004), (1010, 1002);");
    // Ids out of recording order on purpose (8 is recorded before 3), so the forms cannot lean on
    // either order. Span 2 is linked to both keywords of the fixture category and to one of the
    // second; span 5 is focused and productive; span 7 has no keyword.
    span(1, "2024-05-02T08:00:00Z", "2024-05-02T08:10:00Z", {kProductive});
    span(2, "2024-05-02T08:10:00Z", "2024-05-02T08:40:00Z", {kProductive, kUnproductive, kOther});
    span(8, "2024-05-02T08:40:00Z", "2024-05-02T08:45:00Z", {kNeutral});
    span(3, "2024-05-02T08:45:00Z", "2024-05-02T09:30:00.250Z", {kUnproductive});
    span(5, "2024-05-02T09:30:00.250Z", "2024-05-02T10:00:00Z", {kProductive}, /*focused=*/true);
    span(7, "2024-05-02T10:00:00Z", "2024-05-02T10:20:00Z");
    span(9, "2024-05-03T07:00:00Z", "2024-05-03T07:30:00Z", {kOther, kUnproductive});
    span(10, "2024-05-03T07:30:00Z", "2024-05-03T07:31:00Z", {kProductive});
    for (auto [keyword, day, seconds] :
         std::initializer_list<std::tuple<int64_t, const char*, int64_t>>{{kProductive, "2024-05-01", 500},
                                                                          {kProductive, "2024-05-02", 4200},
                                                                          {kUnproductive, "2024-05-02", 4500},
                                                                          {kNeutral, "2024-05-02", 300},
                                                                          {kOther, "2024-05-02", 1800},
                                                                          {kOther, "2024-05-03", 1800},
                                                                          {kProductive, "2024-05-03", 60},
                                                                          {kUnproductive, "2024-05-04", 70}})
      keyword_day(keyword, day, seconds);
    category_day(0, "2024-05-02", 1200);
    category_day(1, "2024-05-02", 1800);
  }

  // A link whose trigger row is gone, and a day row and a link whose keyword row is gone, as
  // databases from before foreign keys were enforced hold them.
  void add_dangling_rows() {
    h.exec(
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 4), (1002, 4), (1002, 11);"
        "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) "
        "VALUES (11, 'W', NULL, 'b', 'App', '2024-05-02 10:20:00+00:00', '2024-05-02 10:25:00+00:00');"
        "INSERT INTO keywords (id, keyword) VALUES (1099, 'gone');"
        "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1099, 11), (1099, 1);"
        "INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) VALUES (1099, 99, '2024-05-02');"
        "DELETE FROM keywords WHERE id = 1099;"
        "PRAGMA foreign_keys = ON;");
  }

  json reference_category_page(const json& category_id, int64_t page, int64_t limit) {
    return h.with_db([&](sqlite::Connection& db) {
      auto count = db.prepare(
          "SELECT COUNT(DISTINCT trigger_keywords.trigger_id) FROM trigger_keywords INNER JOIN category_keywords "
          "ON category_keywords.keyword_id = trigger_keywords.keyword_id WHERE category_keywords.category_id = ?1;");
      if (!category_id.is_null()) count.bind(1, category_id.get<int64_t>());
      count.step();
      const int64_t n = count.column_int64(0);
      auto ids = db.prepare(
          "SELECT DISTINCT trigger_keywords.trigger_id FROM trigger_keywords INNER JOIN triggers ON triggers.id = "
          "trigger_keywords.trigger_id INNER JOIN category_keywords ON category_keywords.keyword_id = "
          "trigger_keywords.keyword_id WHERE category_keywords.category_id = ?1 ORDER BY trigger_keywords.trigger_id "
          "DESC LIMIT ?2 OFFSET ?3;");
      if (!category_id.is_null()) ids.bind(1, category_id.get<int64_t>());
      ids.bind(2, limit).bind(3, (page - 1) * limit);
      json listed = json::array();
      while (ids.step()) listed.push_back(ids.column_int64(0));
      return json::array({(n + limit - 1) / limit, listed});
    });
  }

  // (id, keyword, productivity, seconds), in an order that settles ties of seconds.
  json reference_keyword_report(const std::string& from, const std::string& to) {
    return h.with_db([&](sqlite::Connection& db) {
      auto st = db.prepare(
          "SELECT daily_keyword_reports.keyword_id, keywords.keyword, keywords.is_productive, "
          "SUM(daily_keyword_reports.seconds) as seconds FROM daily_keyword_reports INNER JOIN keywords ON "
          "keywords.id = daily_keyword_reports.keyword_id WHERE daily_keyword_reports.date_created >= ?1 AND "
          "daily_keyword_reports.date_created <= ?2 GROUP BY daily_keyword_reports.keyword_id ORDER BY seconds DESC, "
          "daily_keyword_reports.keyword_id;");
      st.bind(1, from).bind(2, to);
      json rows = json::array();
      while (st.step())
        rows.push_back({st.column_int64(0), st.column_text(1),
                        st.column_is_null(2) ? json(nullptr) : json(st.column_int64(2) != 0), st.column_int64(3)});
      return rows;
    });
  }
  static json sorted_keyword_rows(const nlohmann::ordered_json& ordered) {
    const json answer = json::parse(ordered.dump());
    json rows = json::array();
    for (const auto& r : answer) rows.push_back({r["id"], r["keyword"], r["isProductive"], r["seconds"]});
    std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
      return std::make_tuple(-a[3].get<int64_t>(), a[0].get<int64_t>()) <
             std::make_tuple(-b[3].get<int64_t>(), b[0].get<int64_t>());
    });
    return rows;
  }

  // productive, unproductive, neutral and focused seconds from the report's three statements.
  json reference_productivity(const std::string& from, const std::string& to) {
    return h.with_db([&](sqlite::Connection& db) {
      auto sum = [&](const char* sql) {
        auto st = db.prepare(sql);
        st.bind(1, from).bind(2, to);
        st.step();
        return st.column_int64(0);
      };
      int64_t neutral = sum(
          "SELECT COALESCE(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 0 AND date_created >= ?1 "
          "AND date_created <= ?2;");
      const int64_t focused = sum(
          "SELECT COALESCE(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 1 AND date_created >= ?1 "
          "AND date_created <= ?2;");
      int64_t productive = 0, unproductive = 0;
      auto rows = db.prepare(
          "SELECT daily_keyword_reports.seconds, keywords.is_productive FROM daily_keyword_reports INNER JOIN keywords "
          "ON keywords.id = daily_keyword_reports.keyword_id WHERE date_created >= ?1 AND date_created <= ?2;");
      rows.bind(1, from).bind(2, to);
      while (rows.step()) {
        const int64_t s = rows.column_int64(0);
        if (rows.column_is_null(1)) neutral += s;
        else if (rows.column_int64(1) != 0) productive += s;
        else unproductive += s;
      }
      return json::array({productive, unproductive, neutral, focused});
    });
  }

  // The timeline built from the rows of its plain statement, in recording order.
  nlohmann::ordered_json reference_timeline(const std::string& from, const std::string& to) {
    return h.with_db([&](sqlite::Connection& db) {
      auto st = db.prepare(
          "SELECT date_from, date_to, focused_triggers.trigger_id, keywords.is_productive FROM triggers "
          "LEFT JOIN focused_triggers ON triggers.id = focused_triggers.trigger_id "
          "LEFT JOIN trigger_keywords ON trigger_keywords.trigger_id = triggers.id "
          "LEFT JOIN keywords ON keywords.id = trigger_keywords.keyword_id WHERE date_from >= ?1 AND date_to <= ?2 "
          "ORDER BY triggers.id, trigger_keywords.keyword_id;");
      st.bind(1, stored(from)).bind(2, stored(to));
      std::vector<commands::select_commands::TimelineSpan> spans;
      while (st.step()) {
        auto instant = [&](int c) { return *local_time::parse_stored_instant(st.column_text(c)); };
        std::optional<bool> productive;
        if (!st.column_is_null(3)) productive = st.column_int64(3) != 0;
        spans.push_back({instant(0), instant(1), !st.column_is_null(2), productive});
      }
      return nlohmann::ordered_json(commands::select_commands::build_timeline(spans));
    });
  }

  static json page_ids(const nlohmann::ordered_json& ordered) {
    const json answer = json::parse(ordered.dump());
    json ids = json::array();
    for (const auto& t : answer[1]) ids.push_back(t["id"]);
    return json::array({answer[0], ids});
  }

  // Pages 12 to 1 of the fixture category with `limit` spans a page, against the plain statements.
  // The deepest page first, so the shallower ones are answered from ids already looked up.
  void check_every_page(int64_t limit) {
    for (int64_t page = 12; page >= 1; --page) {
      SCOPED_TRACE("page " + std::to_string(page) + " of " + std::to_string(limit));
      const auto answer = h.ok("select_category_triggers_with_pagination",
                               {{"categoryId", kCategory}, {"currentPage", page}, {"limit", limit}});
      EXPECT_EQ(page_ids(answer), reference_category_page(kCategory, page, limit));
    }
  }

  // Each write in turn, with every page checked after it.
  void check_every_page_after_each(std::span<const Write> writes) {
    for (const Write& write : writes) {
      SCOPED_TRACE(write.what);
      if (write.run) write.run();
      else h.exec(write.what);
      check_every_page(1);
      check_every_page(3);
    }
  }
};

TEST_F(ReferenceStatements, CategoryPagesCountAndListAsThePlainStatements) {
  struct Case {
    const char* what;
    json category;
    int64_t page, limit;
  };
  const Case cases[] = {
      {"every span of the category on one page", kCategory, 1, 17},
      {"pages of two", kCategory, 1, 2},
      {"second page of two", kCategory, 2, 2},
      {"last page of two", kCategory, 3, 2},
      {"past the last page", kCategory, 9, 2},
      {"one per page, the middle", kCategory, 3, 1},
      {"another category sharing a keyword", kOtherCategory, 1, 2},
      {"another category, second page", kOtherCategory, 2, 2},
      {"a category without keywords", 1, 1, 17},
      {"no category", nullptr, 1, 17},
  };
  for (bool dangling : {false, true}) {
    if (dangling) add_dangling_rows();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dangling ? ", with dangling links" : ""));
      json args = {{"categoryId", c.category}, {"currentPage", c.page}, {"limit", c.limit}};
      const auto answer = h.ok("select_category_triggers_with_pagination", args);
      EXPECT_EQ(page_ids(answer), reference_category_page(c.category, c.page, c.limit));
    }
  }
  // Span 2, linked to both keywords of the category, is listed once with all three of its keywords.
  const auto all = h.ok("select_category_triggers_with_pagination",
                        {{"categoryId", kCategory}, {"currentPage", 1}, {"limit", 17}});
  const auto two = std::find_if(all[1].begin(), all[1].end(), [](const auto& t) { return t["id"] == 2; });
  ASSERT_NE(two, all[1].end());
  EXPECT_EQ((*two)["keywords"].size(), 3u);
}

// The category's ids are kept between calls while the database is unchanged: every write below
// must show on the next call, whichever page it asks for and whichever pages were asked before.
TEST_F(ReferenceStatements, CategoryPagesFollowEachWriteBetweenCalls) {
  const auto backup_of_other_rows = [&] {
    auto copy = sqlite::Connection::open_in_memory();
    h.with_db([&](sqlite::Connection& db) { commands::utils::backup_database(db, copy); });
    copy.execute_batch("DELETE FROM trigger_keywords WHERE trigger_id = 3;");
    h.with_db([&](sqlite::Connection& db) { commands::utils::backup_database(copy, db); });
  };
  const Write writes[] = {
      // a listed span's row goes, its links stay
      "PRAGMA foreign_keys = OFF; DELETE FROM triggers WHERE id = 3; PRAGMA foreign_keys = ON;",
      // a new span of the category, above every id
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES (12, 'N', "
      "NULL, 'b', 'App', '2024-05-03 08:00:00+00:00', '2024-05-03 08:05:00+00:00');"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1002, 12);",
      // one of the two links of span 2 to the category goes: still counted and listed once
      "DELETE FROM trigger_keywords WHERE trigger_id = 2 AND keyword_id = 1001;",
      // the gone row comes back
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES (3, 'B', "
      "NULL, 'b', 'App', '2024-05-02 08:45:00+00:00', '2024-05-02 09:00:00+00:00');",
      // Writes that leave the links alone, each of a kind a cache of the ids could miss.
      // a listed span's title edited
      "UPDATE triggers SET title = 'E' WHERE id = 2;",
      // two spans nothing names (no link, no mark) appended; the lower one then moves onto the id
      // of a dangling link while foreign keys are on: that id has a row now
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES (30, 'M', "
      "NULL, 'b', 'App', '2024-05-03 08:10:00+00:00', '2024-05-03 08:11:00+00:00'), (32, 'M', NULL, 'b', 'App', "
      "'2024-05-03 08:11:00+00:00', '2024-05-03 08:12:00+00:00');",
      "UPDATE triggers SET id = 4 WHERE id = 30;",
      // with foreign keys off, it moves away again and leaves its links without a row
      "PRAGMA foreign_keys = OFF; UPDATE triggers SET id = 29 WHERE id = 4; PRAGMA foreign_keys = ON;",
      // Spans appended through the same connection are added to the kept ids; everything else
      // makes them be read afresh. Each case below breaks one rule of that.
      // new spans: one linked to both keywords of the category, one to a keyword outside it
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES "
      "(13, 'P', NULL, 'b', 'App', '2024-05-03 08:05:00+00:00', '2024-05-03 08:06:00+00:00'), "
      "(14, 'Q', NULL, 'b', 'App', '2024-05-03 08:06:00+00:00', '2024-05-03 08:07:00+00:00');"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 13), (1002, 13), (1004, 14);",
      // a past span gains a link to the category (matched again): its id goes below the top
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 7);",
      // a new link above every row, whose row is missing: counted, not listed
      "PRAGMA foreign_keys = OFF; INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1002, 50); "
      "PRAGMA foreign_keys = ON;",
      // the row of that link is appended
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES (50, 'R', "
      "NULL, 'b', 'App', '2024-05-03 09:00:00+00:00', '2024-05-03 09:01:00+00:00');",
      // a span below the top goes, with its links
      "DELETE FROM triggers WHERE id = 13;",
      // span 9 loses its only link to the category, not the newest link
      "DELETE FROM trigger_keywords WHERE keyword_id = 1002 AND trigger_id = 9;",
      // REPLACE takes the rowid of span 1's only link to the category for a link outside it
      "INSERT OR REPLACE INTO trigger_keywords (rowid, keyword_id, trigger_id) VALUES ((SELECT rowid FROM "
      "trigger_keywords WHERE keyword_id = 1001 AND trigger_id = 1), 1003, 1);",
      // a keyword joins the category (and the other category gains one, the newest row)
      "INSERT INTO category_keywords (category_id, keyword_id) VALUES (1000, 1003), (1010, 1001);",
      // it leaves again, not the newest row
      "DELETE FROM category_keywords WHERE category_id = 1000 AND keyword_id = 1003;",
      // Link changes through the same connection are followed by the values of the rows they change.
      // the newest link taken out and put back as it was, rowid and all
      "CREATE TEMP TABLE saved AS SELECT rowid AS r, keyword_id, trigger_id FROM trigger_keywords WHERE rowid = "
      "(SELECT MAX(rowid) FROM trigger_keywords);"
      "DELETE FROM trigger_keywords WHERE rowid = (SELECT r FROM saved);"
      "INSERT INTO trigger_keywords (rowid, keyword_id, trigger_id) SELECT r, keyword_id, trigger_id FROM saved;"
      "DROP TABLE saved;",
      // a link moves to a keyword outside the category: span 3 leaves it
      "UPDATE trigger_keywords SET keyword_id = 1004 WHERE keyword_id = 1002 AND trigger_id = 3;",
      // the category's links of one keyword taken out inside a savepoint that is rolled back
      "SAVEPOINT s; DELETE FROM trigger_keywords WHERE keyword_id = 1002; ROLLBACK TO s; RELEASE s;",
      // a keyword of the category deleted: the cascade takes its links and its places in categories;
      // it comes back without links
      "DELETE FROM daily_keyword_reports WHERE keyword_id = 1002; DELETE FROM keywords WHERE id = 1002;"
      "INSERT INTO keywords (id, keyword) VALUES (1002, 'beta');"
      "INSERT INTO category_keywords (category_id, keyword_id) VALUES (1000, 1002), (1010, 1002);",
      // past spans linked to it again, one of them (4) without a row
      "PRAGMA foreign_keys = OFF; INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1002, 4), (1002, 8), "
      "(1002, 9); PRAGMA foreign_keys = ON;",
      // the link table built anew, as a migration does, keeping the rowids of all but span 5's link
      "PRAGMA foreign_keys = OFF;"
      "CREATE TABLE rebuilt (keyword_id INTEGER REFERENCES keywords(id) ON DELETE CASCADE ON UPDATE RESTRICT, "
      "trigger_id INTEGER REFERENCES triggers(id) ON DELETE CASCADE ON UPDATE RESTRICT, "
      "PRIMARY KEY (keyword_id, trigger_id));"
      "INSERT INTO rebuilt (rowid, keyword_id, trigger_id) SELECT rowid, keyword_id, trigger_id FROM trigger_keywords "
      "WHERE trigger_id <> 5;"
      "DROP TABLE trigger_keywords; ALTER TABLE rebuilt RENAME TO trigger_keywords;"
      "CREATE INDEX trigger_keywords_trigger_id_index ON trigger_keywords (trigger_id);"
      "PRAGMA foreign_keys = ON;",
      // a truncating delete (foreign keys off) takes every link without a report of each row
      "PRAGMA foreign_keys = OFF; DELETE FROM trigger_keywords; PRAGMA foreign_keys = ON;",
      // links again, appended to the emptied table
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT 1001, id FROM triggers WHERE id < 10;",
      {"an online backup into the connection: other rows, the same schema and highest rowids", backup_of_other_rows},
      // links far apart (one with a row at the lowest id) and a link whose id is not a number
      "PRAGMA foreign_keys = OFF;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 9000000000000000000), "
      "(1001, -9000000000000000000), (1002, 'x');"
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES "
      "(-9000000000000000000, 'L', NULL, 'b', 'App', '2024-05-01 08:00:00+00:00', '2024-05-01 08:05:00+00:00');"
      "PRAGMA foreign_keys = ON;",
      // a keyword leaves the category
      "DELETE FROM category_keywords WHERE category_id = 1000 AND keyword_id = 1002;",
      // the link table built anew without its foreign key to the trigger rows; then a listed span
      // moves to another id below the highest while foreign keys are on, which nothing refuses now
      "PRAGMA foreign_keys = OFF;"
      "CREATE TABLE rebuilt (keyword_id INTEGER REFERENCES keywords(id) ON DELETE CASCADE ON UPDATE RESTRICT, "
      "trigger_id INTEGER, PRIMARY KEY (keyword_id, trigger_id));"
      "INSERT INTO rebuilt (rowid, keyword_id, trigger_id) SELECT rowid, keyword_id, trigger_id FROM trigger_keywords;"
      "DROP TABLE trigger_keywords; ALTER TABLE rebuilt RENAME TO trigger_keywords;"
      "CREATE INDEX trigger_keywords_trigger_id_index ON trigger_keywords (trigger_id);"
      "PRAGMA foreign_keys = ON;",
      "UPDATE triggers SET id = 45 WHERE id = 9;",
      // the links emptied by a truncating delete and one appended above the old highest rowid, in
      // one write
      "PRAGMA foreign_keys = OFF; DELETE FROM trigger_keywords;"
      "INSERT INTO trigger_keywords (rowid, keyword_id, trigger_id) VALUES (1000000, 1001, 2);"
      "PRAGMA foreign_keys = ON;",
      // the same for the trigger rows: the listed span goes, a new one comes above every old id
      "PRAGMA foreign_keys = OFF; DELETE FROM triggers;"
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES "
      "(9100000000000000000, 'Z', NULL, 'b', 'App', '2024-05-03 10:00:00+00:00', '2024-05-03 10:01:00+00:00');"
      "PRAGMA foreign_keys = ON;",
  };
  add_dangling_rows();
  check_every_page(1);
  check_every_page_after_each(writes);

  // Another database with the same category id, asked in turn, keeps to its own ids.
  CommandHarness other;
  other.exec(
      "INSERT INTO keywords (id, keyword) VALUES (1001, 'alpha'); INSERT INTO categories (id, name) VALUES (1000, 'F');"
      "INSERT INTO category_keywords (category_id, keyword_id) VALUES (1000, 1001);"
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES (40, 'O', "
      "NULL, 'b', 'App', '2024-05-03 08:00:00+00:00', '2024-05-03 08:05:00+00:00');"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 40);");
  const json args = {{"categoryId", kCategory}, {"currentPage", 1}, {"limit", 17}};
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(page_ids(other.ok("select_category_triggers_with_pagination", args)), json::parse("[1, [40]]"));
    EXPECT_EQ(page_ids(h.ok("select_category_triggers_with_pagination", args)),
              reference_category_page(kCategory, 1, 17));
  }
}

// Writes that change which listed ids have a trigger row, with and without foreign keys, in bulk and
// rolled back: each one breaks what a page asked before knew of one id; the pages must show it all
// the same.
TEST_F(ReferenceStatements, CategoryPagesKeepWhatTheyKnowOfTheRowsAcrossLinkChangesAndDeletes) {
  // Enough rows that the page walk counts the table instead of looking each id up.
  const int64_t many = 524'289;
  // Ids from 1,000,000 up, and one more row far above them that stays.
  const std::string append_many =
      "WITH RECURSIVE n(i) AS (SELECT 1000000 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(1000000 + many - 1) +
      ") INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) "
      "SELECT i, 'U', NULL, 'b', 'App', '2024-05-04 08:00:00+00:00', '2024-05-04 08:00:01+00:00' FROM n "
      "UNION ALL SELECT 5000000, 'T', NULL, 'b', 'App', '2024-05-05 08:00:00+00:00', '2024-05-05 08:00:01+00:00';";
  const Write writes[] = {
      // span 9 leaves the list above the gone id 4, a past span (8) and a dangling id (6) join it:
      // what is known moves to other places in the list, and the new ids are looked up
      "DELETE FROM trigger_keywords WHERE keyword_id = 1002 AND trigger_id = 9;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 8);"
      "PRAGMA foreign_keys = OFF; INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 6); "
      "PRAGMA foreign_keys = ON;",
      // a link naming an id above every row, with foreign keys off: counted, not listed
      "PRAGMA foreign_keys = OFF; INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1002, 50); "
      "PRAGMA foreign_keys = ON;",
      // a link change, and that id's row appended, in one transaction: known as gone, now present
      "BEGIN; DELETE FROM trigger_keywords WHERE keyword_id = 1001 AND trigger_id = 2;"
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES (50, 'R', "
      "NULL, 'b', 'App', '2024-05-03 09:00:00+00:00', '2024-05-03 09:01:00+00:00'); COMMIT;",
      // a link change, and a listed span's row deleted with foreign keys off (its links stay), in one
      // transaction: known as present, now gone
      "PRAGMA foreign_keys = OFF; BEGIN; DELETE FROM triggers WHERE id = 5;"
      "DELETE FROM trigger_keywords WHERE keyword_id = 1002 AND trigger_id = 3; COMMIT; PRAGMA foreign_keys = ON;",
      // a listed span's row deleted with foreign keys off and nothing else: the ids are kept, the
      // delete is followed
      "PRAGMA foreign_keys = OFF; DELETE FROM triggers WHERE id = 10; PRAGMA foreign_keys = ON;",
      // the highest row deleted: the table ends below its last append
      "PRAGMA foreign_keys = OFF; DELETE FROM triggers WHERE id = 50; PRAGMA foreign_keys = ON;",
      {"\"Delete all uncategorized\": rows that no link names go", [&] { h.ok("delete_all_uncategorized_triggers"); }},
      // a listed span deleted with foreign keys on: the cascade takes its links
      "DELETE FROM triggers WHERE id = 1;",
      // span 8's links go, its row moves onto the dangling id 6 while foreign keys are on, and a link
      // names 8 again with foreign keys off: 8 has no row now, 6 has one
      "DELETE FROM trigger_keywords WHERE trigger_id = 8; UPDATE triggers SET id = 6 WHERE id = 8;"
      "PRAGMA foreign_keys = OFF; INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 8); "
      "PRAGMA foreign_keys = ON;",
      // a listed span's row moves below the highest with foreign keys off (its link stays, naming no
      // row), and a link changes: nothing known of the rows can be carried over
      "PRAGMA foreign_keys = OFF; UPDATE triggers SET id = 7 WHERE id = 6; PRAGMA foreign_keys = ON;"
      "DELETE FROM trigger_keywords WHERE keyword_id = 1002 AND trigger_id = 50;",
      // a listed span's row deleted and the delete rolled back, then a link change
      "PRAGMA foreign_keys = OFF; BEGIN; DELETE FROM triggers WHERE id = 2; ROLLBACK; PRAGMA foreign_keys = ON;"
      "DELETE FROM trigger_keywords WHERE keyword_id = 1001 AND trigger_id = 6;",
      {"many rows no link names appended", [&] { h.exec(append_many); }},
      // a listed span's row deleted with foreign keys off, then those rows but the highest
      "PRAGMA foreign_keys = OFF; DELETE FROM triggers WHERE id = 2; "
      "DELETE FROM triggers WHERE id >= 1000000 AND id < 5000000; PRAGMA foreign_keys = ON;",
  };
  add_dangling_rows();
  check_every_page(1);
  check_every_page_after_each(writes);
}

// Another connection's commit: a link it removes below the newest one must show on the next call.
TEST(CategoryPagesOnAFile, FollowAnotherConnectionsWrite) {
  TempDir dir;
  const std::string path = (dir.path() / "data.sqlite3").string();
  auto conn = sqlite::Connection::open(path);
  migrations::bring_to_latest(conn);
  CommandHarness h(std::move(conn));
  h.exec(
      "INSERT INTO keywords (id, keyword) VALUES (1001, 'alpha'); INSERT INTO categories (id, name) VALUES (1000, 'F');"
      "INSERT INTO category_keywords (category_id, keyword_id) VALUES (1000, 1001);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) "
      "SELECT i, 'T', NULL, 'b', 'App', '2024-06-01 08:00:00+00:00', '2024-06-01 08:00:05+00:00' FROM n;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT 1001, id FROM triggers;");
  const json args = {{"categoryId", 1000}, {"currentPage", 1}, {"limit", 17}};
  auto ids = [&] {
    const json answer = json::parse(h.ok("select_category_triggers_with_pagination", args).dump());
    json out = json::array();
    for (const auto& t : answer[1]) out.push_back(t["id"]);
    return json::array({answer[0], out});
  };
  EXPECT_EQ(ids(), json::parse("[1, [3, 2, 1]]"));
  auto writer = sqlite::Connection::open(path);
  writer.execute_batch("DELETE FROM trigger_keywords WHERE trigger_id = 2;");
  EXPECT_EQ(ids(), json::parse("[1, [3, 1]]"));
}

// Deep pages of a large category skip the row look-ups: when the trigger ids form one run without
// gaps, every id in it has a row; with gaps, the ids of all rows are read at once. Links beyond
// either end of the run, a run with one gap and rows deleted all through (some of them listed)
// must still answer as the plain statements do, whether the deep pages are asked first or after
// pages nearer the top have looked up the ids above them one by one.
TEST_F(ReferenceStatements, DeepPagesOfALargeCategoryAnswerAsThePlainStatements) {
  h.exec(
      "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 30099) "
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) "
      "SELECT i, 'T', NULL, 'b', 'App', '2024-06-01 08:00:00+00:00', '2024-06-01 08:00:05+00:00' FROM n;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT 1001, id FROM triggers WHERE id >= 100 AND id % 3 > 0;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT 1002, id FROM triggers WHERE id >= 100 AND id % 2 = 0;"
      "DELETE FROM triggers WHERE id < 100;");  // the fixture's own spans: the run is 100..30099
  struct Case {
    const char* what;
    const char* write;
  };
  const Case cases[] = {
      {"one run of ids", ""},
      {"links beyond both ends of the run",
       "PRAGMA foreign_keys = OFF; INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 40000), "
       "(1002, 40001), (1001, 7), (1001, -3); PRAGMA foreign_keys = ON;"},
      {"a gap inside the run",
       "PRAGMA foreign_keys = OFF; DELETE FROM triggers WHERE id = 12000; PRAGMA foreign_keys = ON;"},
      // the ids are read afresh; far more of them are new than are looked up while what was known of
      // the others is carried over
      {"a keyword joins the category with 6,000 spans, none of them with a row",
       "PRAGMA foreign_keys = OFF; WITH RECURSIVE n(i) AS (SELECT 30100 UNION ALL SELECT i + 1 FROM n WHERE i < 36099) "
       "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT 1003, i FROM n; PRAGMA foreign_keys = ON;"
       "INSERT INTO category_keywords (category_id, keyword_id) VALUES (1000, 1003);"},
      {"the keyword leaves the category again",
       "DELETE FROM category_keywords WHERE category_id = 1000 AND keyword_id = 1003;"},
      // rows no link names go all through the run, as "Delete all uncategorized" takes them, and one
      // listed row in 448 with its links left naming no row; the dangling link to 7 gains a row
      {"rows deleted all through, some of them listed",
       "PRAGMA foreign_keys = OFF; INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, "
       "date_from, date_to) VALUES (7, 'L', NULL, 'b', 'App', '2024-05-31 08:00:00+00:00', "
       "'2024-05-31 08:00:05+00:00'); DELETE FROM triggers WHERE id % 6 = 3 OR id % 448 = 10; "
       "PRAGMA foreign_keys = ON;"},
      // rows that end before the rows around them, a few and then many: the pages read the rows
      // by their ends
      {"ends out of the order of the ids here and there",
       "UPDATE triggers SET date_from = '2024-05-30 08:00:00+00:00', date_to = '2024-05-30 08:00:05+00:00' "
       "WHERE id % 97 = 0;"},
      {"and all through",
       "UPDATE triggers SET date_from = '2024-05-30 08:00:00+00:00', date_to = '2024-05-30 08:00:05+00:00' "
       "WHERE id % 5 = 0;"},
      {"and the highest row",
       "PRAGMA foreign_keys = OFF; DELETE FROM triggers WHERE id = 30098; PRAGMA foreign_keys = ON;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.exec(c.write);
    const int64_t last = reference_category_page(kCategory, 1, 17)[0].get<int64_t>();
    // Deep pages first, so that the first call settles every id at once; then from the top, so that
    // look-ups one by one (page 1) come first and the row ids are then read in steps (page 100 and
    // further down), each from where the last one ended.
    for (const auto& pages : {std::vector<int64_t>{last, last / 2, 100, 1, last + 1},
                              std::vector<int64_t>{1, 100, last / 2, last * 3 / 4, last, last + 1}}) {
      h.exec("UPDATE triggers SET title = title WHERE id = 100;");  // the ids are read afresh
      for (int64_t page : pages) {
        SCOPED_TRACE("page " + std::to_string(page));
        const json args = {{"categoryId", kCategory}, {"currentPage", page}, {"limit", 17}};
        EXPECT_EQ(page_ids(h.ok("select_category_triggers_with_pagination", args)),
                  reference_category_page(kCategory, page, 17));
      }
    }
  }
}

// A keyword's pages walk the spans in the order of their ends near the top of the list and sort
// the keyword's links further down. Both must list as the plain statement does: ends shared by
// many spans (the lowest id first among them), ids out of the order of the ends, a link whose
// trigger row is gone (counted, not listed), and the pages on both sides of where one way gives
// way to the other.
TEST_F(ReferenceStatements, KeywordPagesAnswerAsThePlainStatementOnBothWaysOfReading) {
  h.exec(
      "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3099) "
      "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) "
      "SELECT i, 'T' || i, NULL, 'b', 'App', '2024-06-01 08:00:00+00:00', "
      // seven spans end at each instant, and every fifth span ends far earlier than its id says
      "'2024-06-0' || (2 + i % 5 / 4) || ' ' || printf('%02d:%02d:00', 23 - i / 7 / 60 % 24, 59 - i / 7 % 60) || "
      "'+00:00' FROM n;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT 1001, id FROM triggers WHERE id >= 100 AND id % 10 = 3;"
      "INSERT INTO trigger_keywords (keyword_id, trigger_id) SELECT 1002, id FROM triggers WHERE id >= 100 AND id % 2 = 0;"
      "PRAGMA foreign_keys = OFF; INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (1001, 5000), (1002, 4);"
      "PRAGMA foreign_keys = ON;");
  auto reference = [&](int64_t keyword, int64_t page, int64_t limit) {
    return h.with_db([&](sqlite::Connection& db) {
      auto count = db.prepare("SELECT COUNT(*) FROM trigger_keywords WHERE keyword_id = ?1;");
      count.bind(1, keyword);
      count.step();
      const int64_t n = count.column_int64(0);
      auto rows = db.prepare(
          "SELECT trigger_keywords.trigger_id, triggers.title, triggers.url, triggers.bundle_identifier, "
          "triggers.executable_name, triggers.date_from, triggers.date_to FROM trigger_keywords "
          "INNER JOIN triggers ON triggers.id = trigger_keywords.trigger_id WHERE trigger_keywords.keyword_id = ?1 "
          "ORDER BY triggers.date_to DESC LIMIT ?2 OFFSET ?3;");
      rows.bind(1, keyword).bind(2, limit).bind(3, (page - 1) * limit);
      json listed = json::array();
      while (rows.step()) listed.push_back(rows.column_int64(0));
      return json::array({(n + limit - 1) / limit, listed});
    });
  };
  for (int64_t keyword : {kProductive, kUnproductive, kNeutral}) {
    for (int64_t limit : {1, 17, 100}) {
      const int64_t last = reference(keyword, 1, limit)[0].get<int64_t>();
      std::vector<int64_t> pages = {1, 2, 3, last / 2, last - 1, last, last + 1};
      for (int64_t page = 4; page <= 12; ++page) pages.push_back(page);
      for (int64_t page = 60; page <= 80; ++page) pages.push_back(page);
      for (int64_t page : pages) {
        SCOPED_TRACE("keyword " + std::to_string(keyword) + ", page " + std::to_string(page) + " of " +
                     std::to_string(limit));
        const json args = {{"keywordId", keyword}, {"currentPage", page}, {"limit", limit}};
        EXPECT_EQ(page_ids(h.ok("select_keyword_triggers_with_pagination", args)), reference(keyword, page, limit));
      }
    }
  }
}

TEST_F(ReferenceStatements, ReportsAndTimelineAnswerAsThePlainStatements) {
  struct Window {
    const char* what;
    const char* from_day;  // the report days
    const char* to_day;
    const char* from;  // the same window as instants, for the timeline
    const char* to;
  };
  const Window windows[] = {
      {"one day", "2024-05-02", "2024-05-02", "2024-05-01T22:00:00.000Z", "2024-05-02T21:59:59.000Z"},
      {"three days", "2024-05-01", "2024-05-03", "2024-04-30T22:00:00.000Z", "2024-05-03T21:59:59.000Z"},
      {"a day inside one span's stretch", "2024-05-02", "2024-05-02", "2024-05-02T08:15:00.000Z",
       "2024-05-02T09:45:00.000Z"},
      {"nothing recorded", "2023-01-01", "2023-01-31", "2023-01-01T00:00:00.000Z", "2023-01-31T00:00:00.000Z"},
  };
  // Each stage adds to the rows of the ones before it.
  struct Stage {
    const char* what;
    std::function<void()> add;
  };
  const Stage stages[] = {
      {"", [] {}},
      {", with dangling rows", [&] { add_dangling_rows(); }},
      // span 3 matched again long after: its new link's rowid lies far from the other links
      {", with a link far from the others",
       [&] { h.exec("INSERT INTO trigger_keywords (rowid, keyword_id, trigger_id) VALUES (500000, 1003, 3);"); }},
      // a span whose id lies far from those of the other spans of its day
      {", with a span far from the others",
       [&] {
         span(400000, "2024-05-02T10:25:00Z", "2024-05-02T10:40:00Z", {kUnproductive, kProductive}, /*focused=*/true);
       }},
  };
  for (const Stage& stage : stages) {
    stage.add();
    for (const Window& w : windows) {
      SCOPED_TRACE(std::string(w.what) + stage.what);
      const json days = {{"from", std::string(w.from_day) + "T12:00:00+02:00"},
                         {"to", std::string(w.to_day) + "T12:00:00+02:00"}};
      EXPECT_EQ(sorted_keyword_rows(h.ok("select_daily_keyword_reports", days)),
                reference_keyword_report(w.from_day, w.to_day));
      const auto report = h.ok("select_daily_productivity_reports", days);
      EXPECT_EQ(json::array({report["productiveSeconds"].get<int64_t>(), report["unproductiveSeconds"].get<int64_t>(),
                             report["neutralSeconds"].get<int64_t>(), report["focusedSeconds"].get<int64_t>()}),
                reference_productivity(w.from_day, w.to_day));
      EXPECT_EQ(h.ok("select_timeline_triggers", {{"from", w.from}, {"to", w.to}}), reference_timeline(w.from, w.to));
    }
  }
}

}  // namespace
}  // namespace ostrel::testing
