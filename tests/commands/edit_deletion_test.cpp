// Deleting recorded activity: what goes, what stays, and that a failed deletion leaves everything.
#include <gtest/gtest.h>

#include "commands/fakes.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

// Four triggers: 1 and 2 matched keywords A and B (1 counted as focus), 3 and 4 uncategorized (4
// counted as focus), with day totals for all of them; and a link left over from an earlier clean-up
// that points at a trigger id not in use yet (99).
class ActivityDeletion : public ::testing::Test {
 protected:
  void SetUp() override {
    a = kw("Python");
    b = kw("Swift");
    std::string A = std::to_string(a), B = std::to_string(b);
    h.exec(
        "INSERT INTO triggers(id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES "
        "(1, 'a.py', NULL, 'org.ed', 'Editor', '2024-03-01 08:00:00+00:00', '2024-03-01 08:10:00+00:00'),"
        "(2, 'b.swift', NULL, 'org.ed', 'Editor', '2024-03-01 08:10:00+00:00', '2024-03-01 08:20:00+00:00'),"
        "(3, 'misc', NULL, 'org.x', 'Thing', '2024-03-01 08:20:00+00:00', '2024-03-01 08:30:00+00:00'),"
        "(4, 'misc 2', NULL, 'org.x', 'Thing', '2024-03-01 08:30:00+00:00', '2024-03-01 08:40:00+00:00');"
        "INSERT INTO trigger_keywords(keyword_id, trigger_id) VALUES (" +
        A + ", 1), (" + B +
        ", 2);"
        "INSERT INTO focused_triggers(trigger_id) VALUES (1), (4);"
        "INSERT INTO uncategorized_triggers(trigger_id) VALUES (3), (4);"
        "INSERT INTO daily_keyword_reports(keyword_id, seconds, date_created) VALUES (" +
        A + ", 600, '2024-03-01'), (" + B +
        ", 600, '2024-03-01');"
        "INSERT INTO daily_category_reports(category_id, seconds, date_created) VALUES (3, 1200, '2024-03-01'), "
        "(0, 1200, '2024-03-01'), (1, 1200, '2024-03-01');"
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO trigger_keywords(keyword_id, trigger_id) VALUES (" +
        A +
        ", 99);"
        "PRAGMA foreign_keys = ON;");
  }
  int64_t kw(const std::string& text) {
    return h.with_db([&](sqlite::Connection& db) {
      auto st = db.prepare("SELECT id FROM keywords WHERE keyword = ?1");
      st.bind(1, text);
      st.step();
      return st.column_int64(0);
    });
  }
  int64_t count(const std::string& table, const std::string& where = "1") {
    return h.scalar("SELECT count(*) FROM " + table + " WHERE " + where);
  }
  std::string catalogue() {
    return std::to_string(count("keywords")) + "/" + std::to_string(count("categories")) + "/" +
           std::to_string(count("category_keywords"));
  }

  CommandHarness h;
  int64_t a = 0, b = 0;
};

TEST_F(ActivityDeletion, OneKeywordsActivityGoesAndTheCategoryTotalsStay) {
  EXPECT_TRUE(h.ok("delete_all_trigger_keywords_by_keyword_id", {{"keywordId", a}}).is_null());
  EXPECT_EQ(count("trigger_keywords", "keyword_id = " + std::to_string(a)), 0);
  EXPECT_EQ(count("daily_keyword_reports", "keyword_id = " + std::to_string(a)), 0);
  EXPECT_EQ(count("trigger_keywords"), 1);
  EXPECT_EQ(count("daily_keyword_reports"), 1);
  EXPECT_EQ(count("triggers"), 4);
  EXPECT_EQ(count("uncategorized_triggers"), 2);
  EXPECT_EQ(h.scalar("SELECT sum(seconds) FROM daily_category_reports"), 3600);

  // A keyword without activity, or one that does not exist: nothing changes.
  auto before = h.snapshot();
  EXPECT_TRUE(h.ok("delete_all_trigger_keywords_by_keyword_id", {{"keywordId", kw("HTMX")}}).is_null());
  EXPECT_TRUE(h.ok("delete_all_trigger_keywords_by_keyword_id", {{"keywordId", -1}}).is_null());
  EXPECT_EQ(h.snapshot(), before);
}

TEST_F(ActivityDeletion, UncategorizedTriggersGoWithWhatHangsOnThem) {
  EXPECT_TRUE(h.ok("delete_all_uncategorized_triggers").is_null());
  EXPECT_EQ(count("triggers"), 2);
  EXPECT_EQ(count("triggers", "id IN (1, 2)"), 2);
  EXPECT_EQ(count("uncategorized_triggers"), 0);
  EXPECT_EQ(count("focused_triggers"), 1);
  EXPECT_EQ(count("trigger_keywords", "trigger_id IN (1, 2)"), 2);
  EXPECT_EQ(h.scalar("SELECT seconds FROM daily_category_reports WHERE category_id = 0"), 1200);
  EXPECT_EQ(h.scalar("SELECT seconds FROM daily_category_reports WHERE category_id = 1"), 1200);
  EXPECT_EQ(h.scalar("PRAGMA foreign_keys"), 1);
  // None left: still no error.
  EXPECT_TRUE(h.ok("delete_all_uncategorized_triggers").is_null());
}

TEST_F(ActivityDeletion, AllDataGoesAndTheCatalogueStays) {
  auto catalogue_before = catalogue();
  h.exec("INSERT INTO panics(text, version) VALUES ('boom', '1.0.0');");
  EXPECT_TRUE(h.ok("delete_all_data").is_null());
  for (const char* table : {"triggers", "trigger_keywords", "focused_triggers", "uncategorized_triggers",
                            "daily_keyword_reports", "daily_category_reports"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
  EXPECT_EQ(catalogue(), catalogue_before);
  EXPECT_EQ(count("panics"), 1);
  // The bulk deletion ran without the foreign-key checks; they are back on for everyone after it.
  EXPECT_EQ(h.scalar("PRAGMA foreign_keys"), 1);
  // Trigger ids start again at 1, and the old link of id 99 is gone with the rest: a new trigger 99
  // starts without a keyword.
  h.exec("INSERT INTO triggers(date_from, date_to) VALUES ('2024-03-02 08:00:00+00:00', '2024-03-02 08:01:00+00:00');");
  EXPECT_EQ(h.scalar("SELECT max(id) FROM triggers"), 1);
  EXPECT_TRUE(h.ok("delete_all_data").is_null());
  EXPECT_TRUE(h.ok("delete_all_data").is_null());
}

TEST_F(ActivityDeletion, AFailingStatementRollsTheWholeDeletionBack) {
  // Refuse the last statement of each command; the ones before it must not stay.
  h.exec(
      "CREATE TRIGGER refuse_category_totals BEFORE DELETE ON daily_category_reports BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;"
      "CREATE TRIGGER refuse_unlisting BEFORE DELETE ON uncategorized_triggers BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;"
      "CREATE TRIGGER refuse_keyword_totals BEFORE DELETE ON daily_keyword_reports BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;");
  auto before = h.snapshot();
  EXPECT_EQ(h.error("delete_all_data"), "refused");
  EXPECT_EQ(h.error("delete_all_uncategorized_triggers"), "refused");
  EXPECT_EQ(h.error("delete_all_trigger_keywords_by_keyword_id", {{"keywordId", a}}), "refused");
  EXPECT_EQ(h.snapshot(), before);
  EXPECT_FALSE(h.with_db([](sqlite::Connection& db) { return db.in_transaction(); }));
  EXPECT_EQ(h.scalar("PRAGMA foreign_keys"), 1);
}

TEST_F(ActivityDeletion, IllTypedIdsAreRejectedBeforeAnythingIsDeleted) {
  auto before = h.snapshot();
  for (const json& bad : {json("5"), json(5.0), json(9223372036854775808ULL), json(nullptr), json(true)}) {
    auto err = h.error("delete_all_trigger_keywords_by_keyword_id", {{"keywordId", bad}});
    EXPECT_NE(err.find("keywordId"), std::string::npos) << err;
    EXPECT_NE(err.find("delete_all_trigger_keywords_by_keyword_id"), std::string::npos) << err;
  }
  EXPECT_NE(h.error("delete_all_trigger_keywords_by_keyword_id", json::object()).find("keywordId"), std::string::npos);
  EXPECT_EQ(h.snapshot(), before);
}

}  // namespace
}  // namespace ostrel::testing
