#pragma once
// Small fixtures for the query commands: a few keywords of each productivity, spans written the way
// the tracker stores them (UTC stored-instant text), their links, and per-day totals.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "base/local_time.hpp"
#include "commands/fakes.hpp"

namespace ostrel::testing {

// Keyword and category ids of the fixture, far above the seed catalogue's.
constexpr int64_t kProductive = 1001;    // "alpha", productive, title only
constexpr int64_t kUnproductive = 1002;  // "beta", unproductive, url only
constexpr int64_t kNeutral = 1003;       // "gamma", neutral, disabled
constexpr int64_t kCategory = 1000;      // "Fixture", holds alpha and beta

class QueryFixture : public ::testing::Test {
 protected:
  QueryFixture() {
    h.exec(
        "INSERT INTO keywords (id, keyword, check_in_title, check_in_url, check_in_executable_name, is_disabled, "
        "is_productive) VALUES (1001, 'alpha', 1, 0, 1, 0, 1), (1002, 'beta', 0, 1, 0, 0, 0), "
        "(1003, 'gamma', 1, 1, 1, 1, NULL);"
        "INSERT INTO categories (id, name) VALUES (1000, 'Fixture');"
        "INSERT INTO category_keywords (category_id, keyword_id) VALUES (1000, 1001), (1000, 1002);");
  }

  // Stores a span. `from` and `to` are RFC 3339 texts; they are stored as the tracker stores them.
  void span(int64_t id, const std::string& from, const std::string& to, std::initializer_list<int64_t> keywords = {},
            bool focused = false, std::optional<std::string> title = std::string("Window"),
            std::optional<std::string> url = std::nullopt) {
    h.with_db([&](sqlite::Connection& db) {
      auto st = db.prepare(
          "INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) "
          "VALUES (?1, ?2, ?3, 'org.example.app', 'App', ?4, ?5)");
      st.bind_all(id, title, url, stored(from), stored(to));
      st.run();
      for (int64_t k : keywords) {
        auto link = db.prepare("INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (?1, ?2)");
        link.bind_all(k, id);
        link.run();
      }
      if (keywords.size() == 0) {
        auto u = db.prepare("INSERT INTO uncategorized_triggers (trigger_id) VALUES (?1)");
        u.bind(1, id);
        u.run();
      }
      if (focused) {
        auto f = db.prepare("INSERT INTO focused_triggers (trigger_id) VALUES (?1)");
        f.bind(1, id);
        f.run();
      }
    });
  }

  void keyword_day(int64_t keyword_id, const std::string& day, int64_t seconds) {
    h.exec("INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) VALUES (" +
           std::to_string(keyword_id) + ", " + std::to_string(seconds) + ", '" + day + "')");
  }
  void category_day(int64_t category_id, const std::string& day, int64_t seconds) {
    h.exec("INSERT INTO daily_category_reports (category_id, seconds, date_created) VALUES (" +
           std::to_string(category_id) + ", " + std::to_string(seconds) + ", '" + day + "')");
  }

  static std::string stored(const std::string& rfc3339) {
    auto dt = local_time::parse_rfc3339(rfc3339);
    EXPECT_TRUE(dt) << rfc3339;
    return dt ? local_time::format_stored_instant(dt->instant) : rfc3339;
  }

  CommandHarness h;
};

}  // namespace ostrel::testing
