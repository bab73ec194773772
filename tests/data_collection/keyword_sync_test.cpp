/*
 * Tests the keyword sync against the fake web service. A pass fetches the catalogue from
 * /keywords.json and stores the entries whose votes, text and categories qualify. It posts
 * keywords not yet submitted to /keywords/submit and marks them submitted only when that post is
 * accepted. pass() runs one keywords_pass with a new curl client. The loop tests run
 * init_keywords_collection with injected sleep, log and keep_running hooks, so back-off pauses and
 * log lines are seen without waiting. entry() builds a catalogue value as [p, u, n, three flags,
 * categories].
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "data_collection/keyword_sync.hpp"
#include "data_collection/payloads.hpp"
#include "data_collection/sync_log.hpp"
#include "fixture.hpp"

using namespace ostrel;
using namespace ostrel::data_collection;
using ostrel::testing::FakeWebService;

namespace {

class KeywordSync : public ostrel::testing::ServiceFixture {
 protected:
  // A fresh database holds 298 unsubmitted seed keywords; tests that look only at additions mark
  // them submitted first.
  void SetUp() override {
    ServiceFixture::SetUp();
    service.answer("POST /keywords/submit", {200, ""});
    // An empty object gives a catalogue with nothing to add.
    catalogue("{}");
  }
  void catalogue(const std::string& body, int status = 200) { service.answer("GET /keywords.json", {status, body}); }
  PassOutcome pass() {
    auto http = make_curl_client();
    return keywords_pass(app, *http, service.base_url());
  }
  nlohmann::json last_submission() {
    auto subs = service.requests_to("/keywords/submit");
    // A null value stands for "nothing submitted yet".
    return subs.empty() ? nlohmann::json() : nlohmann::json::parse(subs.back().body);
  }
  // Runs the sync loop for `passes` passes without pauses; answers what it logged.
  std::string logged_passes(int passes) {
    std::ostringstream log;
    SyncOptions options;
    options.base_url = service.base_url();
    // The pauses return at once, so passes run back to back.
    options.sleep = [](std::chrono::milliseconds) {};
    options.log = &log;
    // The post-decrement lets exactly `passes` passes run before the loop stops.
    options.keep_running = [&] { return passes-- > 0; };
    init_keywords_collection(app, options);
    return log.str();
  }
  std::string entry(int p, int u, int n, const std::string& categories = "[]") {
    return "[" + std::to_string(p) + "," + std::to_string(u) + "," + std::to_string(n) + ",true,false,false," +
           categories + "]";
  }
};

}  // namespace

TEST_F(KeywordSync, FreshDatabaseSubmitsItsSeedKeywordsOnceAndMarksThem) {
  auto out = pass();
  // All 298 seed keywords go in one submission.
  EXPECT_EQ(out.keywords_submitted, 298);
  auto body = last_submission();
  ASSERT_EQ(body.size(), 298u);
  EXPECT_TRUE(body[0].contains("categories"));
  // Submitted entries carry their categories but no database id.
  EXPECT_FALSE(body[0].contains("id"));
  auto req = service.requests_to("/keywords/submit").back();
  EXPECT_EQ(req.headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE submitted = FALSE"), 0);

  // The second pass fetches the catalogue again but has nothing left to submit.
  pass();
  EXPECT_EQ(service.requests_to("/keywords/submit").size(), 1u);
  EXPECT_EQ(service.requests_to("/keywords.json").size(), 2u);
}

TEST_F(KeywordSync, RefusedOrUndeliveredSubmissionIsSentAgain) {
  service.answer("POST /keywords/submit", {500, ""});
  EXPECT_TRUE(pass().submission_refused);
  // A 500 leaves all 298 unsubmitted, so the next pass sends them again.
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE submitted = FALSE"), 298);
  service.answer("POST /keywords/submit", {200, "", "text/plain", {}, true});
  EXPECT_TRUE(pass().submission_refused);
  service.answer("POST /keywords/submit", {204, ""});
  // Here a 204 counts as accepted.
  EXPECT_EQ(pass().keywords_submitted, 298);
  EXPECT_EQ(service.requests_to("/keywords/submit").size(), 3u);
}

// Seven vote triples against the stored result. A 2-2-2 tie is the only one not added, so six
// keywords are stored.
TEST_F(KeywordSync, VotesDecideWhetherAndHowAKeywordIsAdded) {
  exec("UPDATE keywords SET submitted = TRUE");
  struct Case {
    const char* keyword;
    int p, u, n;
    int expected;  // 1 productive, 0 unproductive, -1 neutral, -2 not added
  } cases[] = {{"kw300", 3, 0, 0, 1},  {"kw222", 2, 2, 2, -2}, {"kw330", 3, 3, 0, 0},   {"kw033", 0, 3, 3, -1},
               {"kw303", 3, 0, 3, -1}, {"kw105", 1, 0, 5, -1}, {"kwneg", -5, -5, 3, -1}};
  std::string body = "{";
  for (auto& c : cases)
    body += std::string(body.size() > 1 ? "," : "") + "\"" + c.keyword + "\":" + entry(c.p, c.u, c.n);
  catalogue(body + "}");
  auto out = pass();
  EXPECT_EQ(out.keywords_added, 6);
  for (auto& c : cases) {
    int64_t got = scalar(
        std::string("SELECT coalesce((SELECT coalesce(is_productive, -1) FROM keywords WHERE keyword = '") + c.keyword +
        "'), -2)");
    EXPECT_EQ(got, c.expected) << c.keyword;
  }
  // Added keywords are submitted back in the same pass and reach the matcher.
  EXPECT_EQ(last_submission().size(), 6u);
  // The matcher knows the new keyword without a separate generate_matcher call.
  EXPECT_TRUE(state->keyword_map.read()->contains("kw300"));
}

// "Brand New" is created once and linked to both alpha and beta. Entries naming "Focus" or "
// uncategorized ", a blank key and a list naming "Twice" twice are all skipped whole. zeta, with
// an empty list, is added without links.
TEST_F(KeywordSync, CategoriesAreCreatedByNameOnceAndFixedNamesSkipTheEntry) {
  exec("UPDATE keywords SET submitted = TRUE");
  catalogue(
      R"({"alpha":[5,0,0,true,true,true,["Brand New","Code"]],"beta":[5,0,0,true,true,true,["Brand New"]],)"
      R"("gamma":[5,0,0,true,true,true,["Focus"]],"delta":[5,0,0,true,true,true,[" uncategorized "]],)"
      R"("   ":[5,0,0,true,true,true,[]],"eps":[5,0,0,true,true,true,["Twice","Twice"]],"zeta":[5,0,0,true,true,true,[]]})");
  auto out = pass();
  EXPECT_EQ(out.keywords_added, 3);  // alpha, beta, zeta
  EXPECT_EQ(scalar("SELECT count(*) FROM categories WHERE name = 'Brand New'"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM category_keywords ck JOIN keywords k ON k.id = ck.keyword_id "
                   "JOIN categories c ON c.id = ck.category_id WHERE c.name = 'Brand New'"),
            2);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE keyword IN ('gamma','delta','eps','   ')"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM categories WHERE name = 'Twice'"), 0);
  // The two categories with ids 0 and 1 are still there, and no others took those ids.
  EXPECT_EQ(scalar("SELECT count(*) FROM categories WHERE id IN (0, 1)"), 2);
  EXPECT_EQ(
      scalar(
          "SELECT count(*) FROM category_keywords ck JOIN keywords k ON k.id = ck.keyword_id WHERE k.keyword = 'zeta'"),
      0);
}

TEST_F(KeywordSync, StoredKeywordsShadowCatalogueEntries) {
  exec(
      "UPDATE keywords SET submitted = TRUE;"
      "INSERT INTO keywords(keyword, is_disabled, submitted) VALUES ('Hidden', TRUE, TRUE);");
  matcher::generate_matcher(app.state<AppState>());
  catalogue("{\"GITHUB.COM\":" + entry(9, 0, 0) + ",\"Hidden\":" + entry(9, 0, 0) + ",\"hidden\":" + entry(9, 0, 0) +
            ",\"Fresh\":" + entry(9, 0, 0) + ",\"fresh\":" + entry(9, 0, 0) + "}");
  // ON CONFLICT keeps this harmless if the seed already holds github.com.
  exec("INSERT INTO keywords(keyword, submitted) VALUES ('github.com', TRUE) ON CONFLICT DO NOTHING;");
  // The matcher is rebuilt so the pass sees github.com and the disabled "Hidden".
  matcher::generate_matcher(app.state<AppState>());
  auto out = pass();
  // GITHUB.COM is not stored beside the enabled github.com, and "Hidden" keeps its disabled row.
  // The differently cased "hidden" is added, and so are both "Fresh" and "fresh".
  EXPECT_EQ(out.keywords_added, 3);  // hidden, Fresh, fresh
  EXPECT_EQ(scalar("SELECT is_disabled FROM keywords WHERE keyword = 'Hidden'"), 1);
  EXPECT_EQ(scalar("SELECT is_disabled FROM keywords WHERE keyword = 'hidden'"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE keyword = 'GITHUB.COM'"), 0);
}

// The HTML page, the array and the entry without a category list each throw DecodeError, whatever
// the status.
TEST_F(KeywordSync, BadCataloguesChangeNothing) {
  int64_t before = scalar("SELECT count(*) FROM keywords");
  for (std::string body : {std::string("<html>oops</html>"), std::string("[]"),
                           std::string(R"({"ok":[9,0,0,true,true,true,[]],"bad":[9,0,0,true,true,true]})")}) {
    catalogue(body, 500);
    EXPECT_THROW(pass(), DecodeError) << body;
  }
  catalogue(std::string(kMaxCatalogueBytes + 10, ' '));
  // An oversized body is refused as TransportError rather than decoded.
  EXPECT_THROW(pass(), TransportError);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords"), before);
  // The throws come before the submission step, so even the unsubmitted seed keywords are not
  // posted.
  EXPECT_TRUE(service.requests_to("/keywords/submit").empty());
  // A valid catalogue is used whatever the status.
  catalogue("{\"from404\":" + entry(9, 0, 0) + "}", 404);
  EXPECT_EQ(pass().keywords_added, 1);
}

// Each pause is 1 s plus the back-off, and failure k adds 2^(k-1) s. Nine failures give 256 s at
// sleeps[9]; the tenth would give 512 s, which is capped to 300 s.
TEST_F(KeywordSync, FailedPassesBackOffAndNeverEndTheLoop) {
  service.stop();  // nothing answers: every pass fails
  std::vector<std::chrono::milliseconds> sleeps;
  int passes = 0;
  SyncOptions options;
  options.base_url = service.base_url();
  options.sleep = [&](std::chrono::milliseconds d) { sleeps.push_back(d); };
  options.keep_running = [&] { return passes++ < 12; };
  init_keywords_collection(app, options);
  // Each pass opens with 1 s; failures add 1, 2, 4, ... up to 300 s, slept as one pause.
  using ms = std::chrono::milliseconds;
  ASSERT_EQ(sleeps.size(), 12u);
  EXPECT_EQ(sleeps[0], ms(1000));
  EXPECT_EQ(sleeps[1], ms(1000 + 1000));
  EXPECT_EQ(sleeps[2], ms(1000 + 2000));
  EXPECT_EQ(sleeps[9], ms(1000 + 256000));
  EXPECT_EQ(sleeps[10], ms(1000 + 300000));
  EXPECT_EQ(sleeps[11], ms(1000 + 300000));
  // A large failure count still yields the 300 s cap.
  EXPECT_EQ(sync_backoff(50), ms(300000));
}

namespace {
// Curl clients that count how many were made.
struct CountingFactory : HttpClientFactory {
  int made = 0;
  // Each call counts one client made, then hands out a real curl client.
  std::unique_ptr<HttpClient> make() override {
    ++made;
    return make_curl_client();
  }
};
}  // namespace

// The hook swaps the catalogue before the fourth pass and restores it before the fifth. sleeps[4]
// is 1 s plus 1 s of back-off after one failure; sleeps[5] is back to 1 s once a pass succeeds.
TEST_F(KeywordSync, PassesShareOneClientUntilOneFails) {
  auto factory = std::make_shared<CountingFactory>();
  std::vector<std::chrono::milliseconds> sleeps;
  int passes = 0;
  SyncOptions options;
  options.http = factory;
  options.base_url = service.base_url();
  std::ostringstream log;
  options.log = &log;
  options.sleep = [&](std::chrono::milliseconds d) {
    sleeps.push_back(d);
    if (sleeps.size() == 4) catalogue("not a catalogue");  // the fourth pass fails
    if (sleeps.size() == 5) catalogue("{}");
  };
  options.keep_running = [&] { return passes++ < 6; };
  init_keywords_collection(app, options);
  EXPECT_EQ(service.requests_to("/keywords.json").size(), 6u);
  EXPECT_NE(log.str().find("Keyword sync failed"), std::string::npos);
  // Passes 1-3 share the first client, the failed fourth drops it, 5-6 share a fresh one.
  EXPECT_EQ(factory->made, 2);
  EXPECT_EQ(sleeps[4], std::chrono::milliseconds(2000));
  EXPECT_EQ(sleeps[5], std::chrono::milliseconds(1000));
}

// A keyword of exactly kMaxKeywordBytes is kept and one byte more is refused. Blank keys, whether
// ASCII or Unicode whitespace, are refused too, and each refusal leaves the other entries alone.
TEST_F(KeywordSync, OverLongAndBlankCatalogueKeywordsAreSkippedAlone) {
  exec("UPDATE keywords SET submitted = TRUE");
  struct Case {
    std::string keyword;
    bool added;
  } cases[] = {{std::string(matcher::kMaxKeywordBytes, 'a'), true},
               {std::string(matcher::kMaxKeywordBytes + 1, 'b'), false},
               {std::string(1 << 20, 'c'), false},
               {" \t ", false},
               {"\xc2\xa0\xe3\x80\x80", false},  // no-break space, ideographic space
               {"plain", true}};
  std::string body = "{";
  for (auto& c : cases)
    body += std::string(body.size() > 1 ? "," : "") + nlohmann::json(c.keyword).dump() + ":" + entry(9, 0, 0);
  catalogue(body + "}");
  EXPECT_EQ(pass().keywords_added, 2);
  for (auto& c : cases) {
    auto db = state->db.lock();
    auto st = db->prepare("SELECT count(*) FROM keywords WHERE keyword = ?1");
    st.bind(1, c.keyword);
    st.step();
    EXPECT_EQ(st.column_int64(0), c.added ? 1 : 0) << c.keyword.size() << " bytes";
  }
}

// A link refused inside the pass (here by a trigger) rolls back that entry only; the pass's one
// transaction keeps the others.
TEST_F(KeywordSync, ABadEntryIsSkippedAloneAndReported) {
  // The temporary trigger refuses any link for the keyword 'bad', failing that entry inside the
  // pass's transaction.
  exec(
      "UPDATE keywords SET submitted = TRUE;"
      "CREATE TEMP TRIGGER refuse_bad BEFORE INSERT ON category_keywords "
      "WHEN (SELECT keyword FROM keywords WHERE id = NEW.keyword_id) = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'link refused'); END;");
  catalogue("{\"good1\":" + entry(9, 0, 0, "[\"Shared\"]") + ",\"bad\":" + entry(9, 0, 0, "[\"Only Bad\"]") +
            ",\"good2\":" + entry(9, 0, 0, "[\"Shared\"]") + ",\"twice\":" + entry(9, 0, 0, "[\"T\",\"T\"]") + "}");
  auto out = pass();
  // good1 and good2 are added, while bad's link and twice's doubled category roll back their
  // entries, including the categories "Only Bad" and "T".
  EXPECT_EQ(out.keywords_added, 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE keyword IN ('good1', 'good2')"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE keyword IN ('bad', 'twice')"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM categories WHERE name IN ('Only Bad', 'T')"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM category_keywords ck JOIN categories c ON c.id = ck.category_id "
                   "WHERE c.name = 'Shared'"),
            2);
  // Skips are keyed by their reason, each with the first keyword that hit it.
  ASSERT_EQ(out.skipped.size(), 2u);
  EXPECT_EQ(out.skipped.at("link refused").first_keyword, "bad");
  EXPECT_EQ(out.skipped.at("a category is named twice in its list").first_keyword, "twice");
  auto db = state->db.lock();
  // The pass's transaction is closed even though entries failed inside it.
  EXPECT_FALSE(db->in_transaction());
}

TEST_F(KeywordSync, AnEntryThatAlwaysFailsIsLoggedOnceNotEveryPass) {
  exec("UPDATE keywords SET submitted = TRUE");
  catalogue("{\"twice\":" + entry(9, 0, 0, "[\"T\",\"T\"]") + "}");
  std::string text = logged_passes(5);
  EXPECT_EQ(service.requests_to("/keywords.json").size(), 5u);
  // Five passes meet the same failing entry, yet one line is logged.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("\"twice\""), std::string::npos) << text;
}

// The clock is injected and steps 100 ms per call. A key's first failure is written at once, then
// the gap doubles: 1, 2, 4, 8 s, giving 0, 1, 3, 7, 15 s.
TEST(RepeatingFailureLog, ReportsOnceThenAtTheBackOffsPace) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  std::ostringstream out;
  RepeatingFailureLog log(out, [&] { return now; });
  std::vector<double> reported_at;
  for (int tenth = 0; tenth <= 150; ++tenth) {
    now = std::chrono::steady_clock::time_point{} + tenth * 100ms;
    auto before = out.str().size();
    log.report("same", "failure");
    if (out.str().size() != before) reported_at.push_back(tenth / 10.0);
    // "other" is first seen at 2.0 s and is written at once, on its own schedule.
    if (tenth == 20) log.report("other", "another failure");  // a second key has its own pace
  }
  // 1 s, then 2 s, 4 s, 8 s between reports.
  EXPECT_EQ(reported_at, (std::vector<double>{0, 1, 3, 7, 15}));
  EXPECT_NE(out.str().find("another failure\n"), std::string::npos);
  // The 9 calls at 0.1–0.9 s are folded into the report at 1 s.
  EXPECT_NE(out.str().find("failure (repeated 9 times since the last report)"), std::string::npos);
}

// The passes of a 20,000-keyword catalogue, while a command keeps reading from the database.
TEST_F(KeywordSync, LargeCatalogueComesInBoundedPassesWhileCommandsKeepAnswering) {
  using namespace std::chrono;
  exec("UPDATE keywords SET submitted = TRUE");
  constexpr int kCount = 20000;
  std::string body = "{";
  for (int i = 0; i < kCount; ++i)
    body += std::string(i ? "," : "") + "\"catalogue kw " + std::to_string(i) +
            "\":" + entry(5, 0, 0, "[\"Group " + std::to_string(i % 40) + "\"]");
  catalogue(body + "}");

  std::atomic<bool> done{false};
  std::vector<int> added;
  std::string failure;
  std::thread sync([&] {
    try {
      // Passes run until one adds nothing; each pass's addition count is kept.
      for (int n; (n = pass().keywords_added) > 0;) added.push_back(n);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    done = true;
  });
  milliseconds longest{0};
  int answered = 0;
  // Every read takes the database lock, so the longest read bounds how long one pass holds it.
  while (!done) {
    auto t0 = steady_clock::now();
    scalar("SELECT count(*) FROM keywords WHERE keyword LIKE 'catalogue kw 1%'");
    longest = std::max(longest, duration_cast<milliseconds>(steady_clock::now() - t0));
    ++answered;
    std::this_thread::sleep_for(5ms);
  }
  sync.join();
  ASSERT_EQ(failure, "");
  // Generous for a loaded machine; one pass used to hold the lock for the whole catalogue.
  EXPECT_LT(longest, seconds(2)) << answered << " reads";
  // Every pass added a full kMaxNewKeywordsPerPass share.
  EXPECT_EQ(added, std::vector<int>(kCount / kMaxNewKeywordsPerPass, static_cast<int>(kMaxNewKeywordsPerPass)));
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords"), 298 + kCount);
  EXPECT_EQ(state->keyword_map.read()->size(), 298u + kCount);
  size_t submitted = 0;
  for (const auto& r : service.requests_to("/keywords/submit")) {
    auto n = nlohmann::json::parse(r.body).size();
    // Each submission request stays within kMaxSubmittedPerPass.
    EXPECT_LE(n, kMaxSubmittedPerPass);
    submitted += n;
  }
  EXPECT_EQ(submitted, static_cast<size_t>(kCount));
}

// Stored keywords that the matcher does not know (disabled ones) and that the catalogue repeats
// exactly are passed over without using up a pass's share.
TEST_F(KeywordSync, DisabledTwinsDoNotUseUpAPassShare) {
  std::string body = "{";
  {
    auto db = state->db.lock();
    sqlite::Transaction tx(*db);
    auto st = db->prepare("INSERT INTO keywords(keyword, is_disabled, submitted) VALUES (?1, TRUE, TRUE)");
    for (size_t i = 0; i < kMaxNewKeywordsPerPass; ++i) {
      std::string k = "twin " + std::to_string(i);
      st.bind_all(k).run();
      // The statement is reset so it can bind the next keyword.
      st.reset();
      body += "\"" + k + "\":" + entry(9, 0, 0) + ",";
    }
    db->execute_batch("UPDATE keywords SET submitted = TRUE");
    tx.commit();
  }
  catalogue(body + "\"fresh 1\":" + entry(9, 0, 0) + ",\"fresh 2\":" + entry(9, 0, 0) + "}");
  EXPECT_EQ(pass().keywords_added, 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE is_disabled = 1"),
            static_cast<int64_t>(kMaxNewKeywordsPerPass));
}

// Category names get the keywords' bounds: an entry naming a blank or over-long category is
// skipped whole, so neither the name nor the keyword is stored.
TEST_F(KeywordSync, OverLongAndBlankCategoryNamesSkipTheirEntry) {
  exec("UPDATE keywords SET submitted = TRUE");
  struct Case {
    std::string keyword, category;
    bool added;
  } cases[] = {{"fits", std::string(kMaxCategoryNameBytes, 'a'), true},
               {"one over", std::string(kMaxCategoryNameBytes + 1, 'b'), false},
               {"huge", std::string(10 << 20, 'c'), false},
               {"empty", "", false},
               {"spaces", " \t ", false},
               {"wide spaces", "\xc2\xa0\xe3\x80\x80", false}};
  std::string body = "{";
  for (auto& c : cases)
    body += std::string(body.size() > 1 ? "," : "") + nlohmann::json(c.keyword).dump() + ":" +
            entry(9, 0, 0, "[\"Kept\"," + nlohmann::json(c.category).dump() + "]");
  catalogue(body + "}");
  int64_t categories_before = scalar("SELECT count(*) FROM categories");
  auto out = pass();
  EXPECT_EQ(out.keywords_added, 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM categories"), categories_before + 2);  // "Kept" and the 256-byte name
  // The name is all ASCII, so SQLite's character length equals its byte count.
  EXPECT_EQ(scalar("SELECT max(length(name)) FROM categories"), static_cast<int64_t>(kMaxCategoryNameBytes));
  for (auto& c : cases) {
    auto db = state->db.lock();
    auto st = db->prepare("SELECT count(*) FROM keywords WHERE keyword = ?1");
    st.bind(1, c.keyword);
    st.step();
    EXPECT_EQ(st.column_int64(0), c.added ? 1 : 0) << c.keyword;
  }
}

// Entries with categories of their own create at most kMaxNewCategoriesPerPass categories a pass;
// the rest wait for the next passes, and entries whose categories exist are not held up.
TEST_F(KeywordSync, OnePassCreatesABoundedNumberOfCategories) {
  exec("UPDATE keywords SET submitted = TRUE; INSERT INTO categories(name) VALUES ('Known');");
  const size_t per_entry = 3;
  const size_t entries = kMaxNewCategoriesPerPass;  // asks for three times the bound
  std::string body = "{\"0 known only\":" + entry(9, 0, 0, "[\"Known\"]");
  for (size_t i = 0; i < entries; ++i) {
    std::string cats = "[";
    for (size_t k = 0; k < per_entry; ++k)
      cats += std::string(k ? "," : "") + "\"c" + std::to_string(i) + "-" + std::to_string(k) + "\"";
    body += ",\"entry " + std::to_string(i) + "\":" + entry(9, 0, 0, cats + "]");
  }
  body += ",\"z known only\":" + entry(9, 0, 0, "[\"Known\"]") + "}";
  catalogue(body);
  int64_t before = scalar("SELECT count(*) FROM categories");
  auto out = pass();
  int64_t created = scalar("SELECT count(*) FROM categories") - before;
  EXPECT_LE(created, static_cast<int64_t>(kMaxNewCategoriesPerPass));
  EXPECT_GT(created, static_cast<int64_t>(kMaxNewCategoriesPerPass - per_entry));
  // Two known-only entries plus one entry per three categories created.
  EXPECT_EQ(out.keywords_added, 2 + created / static_cast<int64_t>(per_entry));
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE keyword = 'z known only'"), 1);
  // Every keyword added has all its links; the next passes bring in the rest.
  EXPECT_EQ(scalar("SELECT count(*) FROM category_keywords ck JOIN keywords k ON k.id = ck.keyword_id "
                   "WHERE k.keyword GLOB 'entry *'"),
            created);
  // Three more passes create the rest: all entries * 3 categories and every entry.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(scalar("SELECT count(*) FROM categories") - before, static_cast<int64_t>(entries * per_entry));
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE keyword GLOB 'entry *'"), static_cast<int64_t>(entries));
}

// What the service sends reaches the log escaped, one line per report: a catalogue key that would
// set the terminal's title, clear the screen and forge a line of its own, and a decoding error
// that quotes bytes which are not UTF-8.
TEST_F(KeywordSync, OutsideTextIsLoggedEscapedOnOneLine) {
  exec("UPDATE keywords SET submitted = TRUE");
  const std::string hostile =
      "k\x1b]0;owned\x07\x1b[2J\r\nKeyword sync: forged\xc2\x9b"
      "1m";
  struct Case {
    const char* what;
    std::string body;
    std::string expected;  // in the log, escaped
  } cases[] = {
      {"catalogue key", "{" + nlohmann::json(hostile).dump() + ":" + entry(9, 0, 0, "[\"T\",\"T\"]") + "}",
       "k\\x1b]0;owned\\x07\\x1b[2J\\r\\nKeyword sync: forged\\u009b1m"},
      {"parse error", "{\"ok\":" + entry(9, 0, 0) + ",\"bad\xff\xfe\":5}", "\"bad\\xff"},
  };
  for (const auto& c : cases) {
    catalogue(c.body);
    std::string text = logged_passes(1);
    // One newline: the key's CR/LF cannot start a second line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what << ": " << text;
    // None of the raw control or invalid bytes reach the log.
    EXPECT_EQ(text.find_first_of(std::string("\x1b\r\x07\xff\xfe\x9b", 6)), std::string::npos)
        << c.what << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
  }
}
