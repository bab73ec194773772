/*
 * Runs single collection passes against the fake web service and checks what they send and what
 * they book. Rows are posted to /data/collect as a JSON array of {category, text} objects. Each
 * accepted request is booked as a data_collection row holding the last trigger id and the row
 * count. A booking keeps later passes idle until 24 whole hours have passed. With 99 matched rows
 * a pass gives the short pause and sends nothing, and answers other than a plain 200 book nothing.
 * Tests seed triggers with add_matched or raw SQL, then call pass() with a chosen `now`.
 */
#include <gtest/gtest.h>

#include "data_collection/data_collection.hpp"
#include "fixture.hpp"

using namespace ostrel;
using namespace ostrel::data_collection;
using namespace std::chrono_literals;

namespace {

class DataCollection : public ostrel::testing::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    service.answer("POST /data/collect", {200, ""});
    // Every test starts switched on; SwitchedOffReadsAndSendsNothing turns it off again.
    state->data_collection_enabled = true;
    // Keyword 1000 linked to category 3 gives every add_matched trigger exactly one row; the
    // uploaded body shows that category's name as "Code".
    exec(
        "INSERT INTO keywords(id, keyword) VALUES (1000, 'kw');"
        "INSERT INTO category_keywords VALUES (3, 1000);");
  }
  // `n` triggers with titles, each matched by keyword 1000 (one category).
  void add_matched(int n, int first_id = 1) {
    // One lock is held across all inserts, so no pass can see a half-written batch.
    auto db = state->db.lock();
    for (int i = 0; i < n; ++i) {
      int id = first_id + i;
      db->prepare("INSERT INTO triggers(id, title, date_from, date_to) VALUES (?1, ?2, 'x', 'y')")
          .bind_all(id, "title " + std::to_string(id))
          .run();
      db->prepare("INSERT INTO trigger_keywords(trigger_id, keyword_id) VALUES (?1, 1000)").bind_all(id).run();
    }
  }
  CollectionPass pass(local_time::Instant now = local_time::now_instant()) {
    auto factory = curl_client_factory();
    // `now` defaults to the current instant; TwentyFourHourRuleCountsWholeSeconds passes fixed
    // instants around a stored booking.
    return collection_pass(app, *factory, service.base_url(), now);
  }
};

}  // namespace

TEST_F(DataCollection, SwitchedOffReadsAndSendsNothing) {
  state->data_collection_enabled = false;
  add_matched(150);
  // Even 150 matched rows give the idle pause and no request while switched off.
  EXPECT_EQ(pass().pause, kIdlePause);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(DataCollection, WaitsForOneHundredRowsThenUploadsAllAndBooks) {
  add_matched(99);
  // 99 rows are too few: the short pause is returned and nothing is requested.
  EXPECT_EQ(pass().pause, kShortPause);
  EXPECT_TRUE(service.requests().empty());
  add_matched(51, 100);
  auto p = pass();
  EXPECT_TRUE(p.uploaded);
  EXPECT_EQ(p.rows_sent, 150u);
  auto body = nlohmann::json::parse(service.requests_to("/data/collect").at(0).body);
  ASSERT_EQ(body.size(), 150u);
  // Rows go in trigger id order, so trigger 1 comes first with its category name and its title as
  // text.
  EXPECT_EQ(body[0], (nlohmann::json{{"category", "Code"}, {"text", "title 1"}}));
  EXPECT_EQ(scalar("SELECT last_row_id FROM data_collection"), 150);
  EXPECT_EQ(scalar("SELECT rows_sent FROM data_collection"), 150);
  // Booked just now: not due.
  EXPECT_EQ(pass().pause, kIdlePause);
  EXPECT_EQ(service.requests_to("/data/collect").size(), 1u);
}

TEST_F(DataCollection, TwentyFourHourRuleCountsWholeSeconds) {
  // The booking's time is stored without an offset; it is compared as UTC, matching the +00:00
  // instant parsed below.
  exec("INSERT INTO data_collection(last_row_id, rows_sent, date_time) VALUES (50, 100, '2024-05-01 12:00:00')");
  add_matched(200);
  auto booked = *local_time::parse_stored_instant("2024-05-01 12:00:00+00:00");
  // 86399.999 s after the booking is still not due; only a full 86400 s is.
  EXPECT_EQ(pass(booked + 86399s + 999ms).pause, kIdlePause);
  EXPECT_EQ(pass(booked - 3600s).pause, kIdlePause);  // a clock set back is not due either
  auto p = pass(booked + 86400s);
  EXPECT_TRUE(p.uploaded);
  // Only triggers 51..200 are read: 200 - 50 = 150 rows.
  EXPECT_EQ(p.rows_sent, 150u);  // only the rows after trigger 50
  // The new booking row records trigger 200 as the last one sent.
  EXPECT_EQ(scalar("SELECT max(last_row_id) FROM data_collection"), 200);
}

TEST_F(DataCollection, RefusalsAndTransportFailuresBookNothingAndRetryLater) {
  add_matched(120);
  service.answer("POST /data/collect", {500, ""});
  EXPECT_EQ(pass().pause, kIdlePause);
  service.answer("POST /data/collect", {201, ""});
  EXPECT_EQ(pass().pause, kIdlePause);
  service.answer("POST /data/collect", {200, "", "text/plain", {}, true});
  EXPECT_EQ(pass().pause, kIdlePause);
  // None of the three refused answers left a booking.
  EXPECT_EQ(scalar("SELECT count(*) FROM data_collection"), 0);
  service.answer("POST /data/collect", {200, ""});
  EXPECT_TRUE(pass().uploaded);
  // Three refused attempts plus the accepted one: every retry sends again.
  EXPECT_EQ(service.requests_to("/data/collect").size(), 4u);
}

// Trigger 1 gives three rows: one through keyword 1000 and one for each of 1001's two categories.
// Trigger 3's keyword has no category, so its row carries a null category. Trigger 2 has a NULL
// title and gives none, so 100 + 3 + 1 = 104 rows, with "nocat" at index 3.
TEST_F(DataCollection, OneRowPerKeywordAndCategoryLink) {
  exec(
      "INSERT INTO keywords(id, keyword) VALUES (1001, 'two'), (1002, 'none');"
      "INSERT INTO category_keywords VALUES (4, 1001), (5, 1001);"
      "INSERT INTO triggers(id, title, date_from, date_to) VALUES (1, 'both', 'x', 'y'), (2, NULL, 'x', 'y'),"
      " (3, 'nocat', 'x', 'y');"
      "INSERT INTO trigger_keywords(trigger_id, keyword_id) VALUES (1, 1000), (1, 1001), (2, 1000), (3, 1002);");
  add_matched(100, 10);
  ASSERT_TRUE(pass().uploaded);
  auto body = nlohmann::json::parse(service.requests_to("/data/collect").at(0).body);
  int both = 0;
  for (auto& row : body) both += row["text"] == "both";
  EXPECT_EQ(both, 3);
  EXPECT_EQ(body[3], (nlohmann::json{{"category", nullptr}, {"text", "nocat"}}));
  EXPECT_EQ(body.size(), 104u);
}

// More rows than one request holds: they go in bounded requests of the same body format, each
// booked, and the rows of one trigger are never split between two requests.
TEST_F(DataCollection, ManyRowsGoInBoundedRequestsEachBooked) {
  // Triggers 1..first give first rows; the two rows of trigger first + 1 would make first + 2, one
  // over kMaxUploadRows, so that trigger opens the second request.
  const int first = static_cast<int>(kMaxUploadRows) - 1;  // triggers 1..first: one row each
  add_matched(first);
  // The next trigger has two rows (its keyword has two categories): the limit falls between them.
  exec(
      "INSERT INTO keywords(id, keyword) VALUES (1001, 'two');"
      "INSERT INTO category_keywords VALUES (4, 1001), (5, 1001);"
      "INSERT INTO triggers(id, title, date_from, date_to) VALUES (" +
      std::to_string(first + 1) +
      ", 'split?', 'x', 'y');"
      "INSERT INTO trigger_keywords(trigger_id, keyword_id) VALUES (" +
      std::to_string(first + 1) + ", 1001);");
  add_matched(50, first + 2);
  auto p = pass();
  EXPECT_TRUE(p.uploaded);
  // The count covers both requests: first + 2 + 50 rows.
  EXPECT_EQ(p.rows_sent, static_cast<size_t>(first + 2 + 50));
  auto requests = service.requests_to("/data/collect");
  ASSERT_EQ(requests.size(), 2u);
  auto one = nlohmann::json::parse(requests[0].body), two = nlohmann::json::parse(requests[1].body);
  EXPECT_EQ(one.size(), static_cast<size_t>(first));
  EXPECT_EQ(two.size(), 52u);
  EXPECT_EQ(two[0]["text"], "split?");
  EXPECT_EQ(two[1]["text"], "split?");
  EXPECT_NE(two[0]["category"], two[1]["category"]);
  EXPECT_EQ(two[2], (nlohmann::json{{"category", "Code"}, {"text", "title " + std::to_string(first + 2)}}));
  std::string bookings;
  {
    auto db = state->db.lock();
    auto st = db->prepare("SELECT last_row_id, rows_sent FROM data_collection ORDER BY id");
    while (st.step()) bookings += std::to_string(st.column_int64(0)) + "/" + std::to_string(st.column_int64(1)) + ";";
  }
  // The bookings are first/first, then trigger first + 51 (the last id) with 2 + 50 = 52 rows.
  EXPECT_EQ(bookings, std::to_string(first) + "/" + std::to_string(first) + ";" + std::to_string(first + 51) + "/52;");
}
