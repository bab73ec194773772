#include <gtest/gtest.h>

#include "data_collection/keyword_sync.hpp"
#include "data_collection/payloads.hpp"
#include "fixture.hpp"

using namespace ostrel;
using namespace ostrel::data_collection;
using ostrel::testing::FakeWebService;

namespace {

class KeywordSync : public ostrel::testing::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    service.answer("POST /keywords/submit", {200, ""});
    catalogue("{}");
  }
  void catalogue(const std::string& body, int status = 200) { service.answer("GET /keywords.json", {status, body}); }
  PassOutcome pass() {
    auto http = make_curl_client();
    return keywords_pass(app, *http, service.base_url());
  }
  nlohmann::json last_submission() {
    auto subs = service.requests_to("/keywords/submit");
    return subs.empty() ? nlohmann::json() : nlohmann::json::parse(subs.back().body);
  }
  std::string entry(int p, int u, int n, const std::string& categories = "[]") {
    return "[" + std::to_string(p) + "," + std::to_string(u) + "," + std::to_string(n) + ",true,false,false," +
           categories + "]";
  }
};

}  // namespace

TEST_F(KeywordSync, FreshDatabaseSubmitsItsSeedKeywordsOnceAndMarksThem) {
  auto out = pass();
  EXPECT_EQ(out.keywords_submitted, 298);
  auto body = last_submission();
  ASSERT_EQ(body.size(), 298u);
  EXPECT_TRUE(body[0].contains("categories"));
  EXPECT_FALSE(body[0].contains("id"));
  auto req = service.requests_to("/keywords/submit").back();
  EXPECT_EQ(req.headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE submitted = FALSE"), 0);

  pass();
  EXPECT_EQ(service.requests_to("/keywords/submit").size(), 1u);
  EXPECT_EQ(service.requests_to("/keywords.json").size(), 2u);
}

TEST_F(KeywordSync, RefusedOrUndeliveredSubmissionIsSentAgain) {
  service.answer("POST /keywords/submit", {500, ""});
  EXPECT_TRUE(pass().submission_refused);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE submitted = FALSE"), 298);
  service.answer("POST /keywords/submit", {200, "", "text/plain", {}, true});
  EXPECT_TRUE(pass().submission_refused);
  service.answer("POST /keywords/submit", {204, ""});
  EXPECT_EQ(pass().keywords_submitted, 298);
  EXPECT_EQ(service.requests_to("/keywords/submit").size(), 3u);
}

TEST_F(KeywordSync, VotesDecideWhetherAndHowAKeywordIsAdded) {
  exec("UPDATE keywords SET submitted = TRUE");
  struct Case {
    const char* keyword;
    int p, u, n;
    int expected;  // 1 productive, 0 unproductive, -1 neutral, -2 not added
  } cases[] = {{"kw300", 3, 0, 0, 1},  {"kw222", 2, 2, 2, -2}, {"kw330", 3, 3, 0, 0},  {"kw033", 0, 3, 3, -1},
               {"kw303", 3, 0, 3, -1}, {"kw105", 1, 0, 5, -1}, {"kwneg", -5, -5, 3, -1}};
  std::string body = "{";
  for (auto& c : cases) body += std::string(body.size() > 1 ? "," : "") + "\"" + c.keyword + "\":" + entry(c.p, c.u, c.n);
  catalogue(body + "}");
  auto out = pass();
  EXPECT_EQ(out.keywords_added, 6);
  for (auto& c : cases) {
    int64_t got = scalar(std::string("SELECT coalesce((SELECT coalesce(is_productive, -1) FROM keywords WHERE keyword = '") +
                         c.keyword + "'), -2)");
    EXPECT_EQ(got, c.expected) << c.keyword;
  }
  // Added keywords are submitted back in the same pass and reach the matcher.
  EXPECT_EQ(last_submission().size(), 6u);
  EXPECT_TRUE(state->keyword_map.read()->contains("kw300"));
}

TEST_F(KeywordSync, CategoriesAreCreatedByNameOnceAndFixedNamesSkipTheEntry) {
  exec("UPDATE keywords SET submitted = TRUE");
  catalogue(R"({"alpha":[5,0,0,true,true,true,["Brand New","Code"]],"beta":[5,0,0,true,true,true,["Brand New"]],)"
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
  EXPECT_EQ(scalar("SELECT count(*) FROM categories WHERE id IN (0, 1)"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM category_keywords ck JOIN keywords k ON k.id = ck.keyword_id WHERE k.keyword = 'zeta'"), 0);
}

TEST_F(KeywordSync, StoredKeywordsShadowCatalogueEntries) {
  exec("UPDATE keywords SET submitted = TRUE;"
       "INSERT INTO keywords(keyword, is_disabled, submitted) VALUES ('Hidden', TRUE, TRUE);");
  matcher::generate_matcher(app);
  catalogue("{\"GITHUB.COM\":" + entry(9, 0, 0) + ",\"Hidden\":" + entry(9, 0, 0) + ",\"hidden\":" + entry(9, 0, 0) +
            ",\"Fresh\":" + entry(9, 0, 0) + ",\"fresh\":" + entry(9, 0, 0) + "}");
  exec("INSERT INTO keywords(keyword, submitted) VALUES ('github.com', TRUE) ON CONFLICT DO NOTHING;");
  matcher::generate_matcher(app);
  auto out = pass();
  EXPECT_EQ(out.keywords_added, 3);  // hidden, Fresh, fresh
  EXPECT_EQ(scalar("SELECT is_disabled FROM keywords WHERE keyword = 'Hidden'"), 1);
  EXPECT_EQ(scalar("SELECT is_disabled FROM keywords WHERE keyword = 'hidden'"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords WHERE keyword = 'GITHUB.COM'"), 0);
}

TEST_F(KeywordSync, BadCataloguesChangeNothing) {
  int64_t before = scalar("SELECT count(*) FROM keywords");
  for (std::string body : {std::string("<html>oops</html>"), std::string("[]"),
                           std::string(R"({"ok":[9,0,0,true,true,true,[]],"bad":[9,0,0,true,true,true]})")}) {
    catalogue(body, 500);
    EXPECT_THROW(pass(), DecodeError) << body;
  }
  catalogue(std::string(kMaxCatalogueBytes + 10, ' '));
  EXPECT_THROW(pass(), TransportError);
  EXPECT_EQ(scalar("SELECT count(*) FROM keywords"), before);
  EXPECT_TRUE(service.requests_to("/keywords/submit").empty());
  // A valid catalogue is used whatever the status.
  catalogue("{\"from404\":" + entry(9, 0, 0) + "}", 404);
  EXPECT_EQ(pass().keywords_added, 1);
}

TEST_F(KeywordSync, FailedPassesBackOffAndNeverEndTheLoop) {
  service.stop();  // nothing answers: every pass fails
  std::vector<std::chrono::milliseconds> sleeps;
  int passes = 0;
  SyncOptions options;
  options.base_url = service.base_url();
  options.sleep = [&](std::chrono::milliseconds d) { sleeps.push_back(d); };
  options.keep_running = [&] { return passes++ < 12; };
  init_keywords_collection(app, options);
  // Each pass opens with 1 s; failures add 1, 2, 4, ... up to 300 s.
  using ms = std::chrono::milliseconds;
  std::vector<ms> backoffs;
  for (size_t i = 1; i < sleeps.size(); i += 2) backoffs.push_back(sleeps[i]);
  ASSERT_GE(backoffs.size(), 10u);
  EXPECT_EQ(backoffs[0], ms(1000));
  EXPECT_EQ(backoffs[1], ms(2000));
  EXPECT_EQ(backoffs[8], ms(256000));
  EXPECT_EQ(backoffs[9], ms(300000));
  EXPECT_EQ(sync_backoff(50), ms(300000));
}
