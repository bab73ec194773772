#include <gtest/gtest.h>

#include "data_collection/http_client.hpp"
#include "data_collection/payloads.hpp"
#include "data_collection/sync_log.hpp"

using namespace ostrel::data_collection;

namespace {
const char* kEntry = R"({"productive_votes":3,"unproductive_votes":0,"neutral_votes":-1,"check_in_title":true,)"
                     R"("check_in_url":false,"check_in_executable_name":true,"categories":["Code","Docs"]})";
KeywordStats expected_entry() { return KeywordStats{3, 0, -1, true, false, true, {"Code", "Docs"}}; }
}  // namespace

TEST(CatalogueDecoder, AcceptedForms) {
  EXPECT_TRUE(decode_catalogue("{}").empty());
  EXPECT_TRUE(decode_catalogue(" {} \n").empty());

  auto obj = decode_catalogue(std::string(R"({"GitHub":)") + kEntry + "}");
  ASSERT_EQ(obj.size(), 1u);
  EXPECT_EQ(obj.at("GitHub"), expected_entry());

  auto arr = decode_catalogue(R"({"GitHub":[3,0,-1,true,false,true,["Code","Docs"]]})");
  EXPECT_EQ(arr.at("GitHub"), expected_entry());

  // Unknown members are skipped with their values, however nested.
  auto extra = decode_catalogue(
      std::string(R"({"k":{"extra":{"a":[1,{"b":2}]},"productive_votes":2,)") +
      R"("unproductive_votes":0,"neutral_votes":0,"check_in_title":false,"check_in_url":true,)"
      R"("check_in_executable_name":false,"categories":[],"more":null}})");
  EXPECT_EQ(extra.at("k"), (KeywordStats{2, 0, 0, false, true, false, {}}));

  // A later duplicate keyword wins; keyword texts are kept exactly as sent.
  auto dup = decode_catalogue(
      R"({" Mixed Case ":[1,1,1,true,true,true,[]]," Mixed Case ":[9,0,0,false,false,false,["X"]]})");
  EXPECT_EQ(dup.at(" Mixed Case "), (KeywordStats{9, 0, 0, false, false, false, {"X"}}));

  auto big = decode_catalogue(R"({"k":[9223372036854775807,-9223372036854775808,0,true,true,true,[]]})");
  EXPECT_EQ(big.at("k").productive_votes, INT64_MAX);
  EXPECT_EQ(big.at("k").unproductive_votes, INT64_MIN);
}

TEST(CatalogueDecoder, EveryErrorDiscardsTheCatalogue) {
  struct Case {
    std::string body;
    std::string message_part;
  } cases[] = {
      {"[]", "expected a map"},
      {"<html>500</html>", ""},
      {R"({"k":1})", "expected struct KeywordStats"},
      {R"({"k":"x"})", "expected struct KeywordStats"},
      {R"({"k":{}})", "missing field `productive_votes`"},
      {R"({"k":{"productive_votes":1,"unproductive_votes":1,"neutral_votes":1,"check_in_title":true,"check_in_url":true,"check_in_executable_name":true}})",
       "missing field `categories`"},
      {R"({"k":{"productive_votes":1,"productive_votes":2}})", "duplicate field `productive_votes`"},
      {R"({"k":[1,1,1,true,true,true]})", "expected struct KeywordStats with 7 elements"},
      {R"({"k":[1,1,1,true,true,true,[],5]})", "expected struct KeywordStats with 7 elements"},
      {R"({"k":[2.0,1,1,true,true,true,[]]})", "expected i64"},
      {R"({"k":["2",1,1,true,true,true,[]]})", "expected i64"},
      {R"({"k":[9223372036854775808,1,1,true,true,true,[]]})", "expected i64"},
      {R"({"k":[1e2,1,1,true,true,true,[]]})", "expected i64"},
      {R"({"k":[1,1,1,1,true,true,[]]})", "expected a boolean"},
      {R"({"k":[1,1,1,true,true,true,[1]]})", "expected a string"},
      {R"({"k":[1,1,1,true,true,true,"Code"]})", "expected a sequence"},
      {R"({"ok":[1,1,1,true,true,true,[]],"bad":{}})", "missing field"},
      {R"({} trailing)", ""},
      {R"({"k":[1,1,1,true,true,true,[]])", ""},
  };
  for (const auto& c : cases) {
    try {
      decode_catalogue(c.body);
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.body << " -> " << e.what();
    }
  }
}

TEST(RequestBodies, CompactSortedKeysAndEscapes) {
  std::vector<SubmissionRow> sub = {{{}, "GitHub", std::nullopt, true, true, false},
                                    {{"Code", "Docs"}, "vim", true, false, false, true}};
  EXPECT_EQ(
      encode_submission(sub),
      R"([{"categories":[],"check_in_executable_name":false,"check_in_title":true,"check_in_url":true,"is_productive":null,"name":"GitHub"},)"
      R"({"categories":["Code","Docs"],"check_in_executable_name":true,"check_in_title":false,"check_in_url":false,"is_productive":true,"name":"vim"}])");

  std::vector<CollectionRow> col = {{7, "say \"hi\"\nnow", std::string("Code")}, {8, "plain", std::nullopt}};
  EXPECT_EQ(encode_collection(col),
            R"([{"category":"Code","text":"say \"hi\"\nnow"},{"category":null,"text":"plain"}])");

  // A title that is not valid UTF-8 must not break the body.
  std::vector<CollectionRow> bad = {{1, std::string("caf\xe9 \xff"), std::nullopt}};
  std::string body = encode_collection(bad);
  EXPECT_NE(body.find("\"text\":\"caf"), std::string::npos);
}

// The check decides on the host libcurl connects to: user information before the host, escapes
// and odd spellings must not make a foreign host pass for this machine.
TEST(HttpPolicy, PlainHttpOnlyToLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/keywords.json", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://localhost/x", true},
      {"http://[::1]:9/x", true},
      {"HTTP://LOCALHOST:8080/x", true},
      {"http://127.1/x", true},       // libcurl connects to 127.0.0.1
      {"http://2130706433/x", true},  // the same address as one number
      {"http://127.0.0.1#@example.org/", true},
      {"http://127.0.0.1?@example.org/", true},
      {"http://example.org/x", false},
      {"http://127.0.0.1.example.org/x", false},
      {"http://user@127.0.0.1/x", false},
      {"http://:@127.0.0.1/x", false},
      {"http://127.0.0.1:1@example.org/x", false},
      {"http://127.0.0.1%40example.org/x", false},
      {"http://[::1]@example.org/x", false},
      {"http://localhost@example.org/x", false},
      {"http://127.0.0.1\\@example.org/x", false},
      {"https://user:secret@example.org/x", false},
      {"http://localhost./x", false},
      {"http://127.0.0.1./x", false},
      {"http://[::1].evil.example/x", false},
      {"http://[::ffff:127.0.0.1]/x", false},
      {"http:example.org", false},
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/x", false},
      {"", false},
  };
  for (auto [url, allowed] : cases) {
    if (allowed) EXPECT_NO_THROW(check_url_allowed(url)) << url;
    else EXPECT_THROW(check_url_allowed(url), TransportError) << url;
  }
  // The host judged is the one after the user information.
  auto parts = ostrel::shell::http::parse_url("http://127.0.0.1:1@Example.ORG/x");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "example.org");
  EXPECT_TRUE(parts->has_userinfo);
}

// A decoding error names the value it stopped at, cut to a short prefix however large the value.
TEST(CatalogueDecoder, ErrorsQuoteHugeValuesOnlyInPart) {
  const std::string huge(4 << 20, 'x');
  struct Case {
    std::string body, expected_start;
  } cases[] = {
      {"{\"k\":[\"" + huge + "\",0,0,true,true,true,[]]}", "invalid type: string \"xxxx"},
      {"{\"" + huge + "\":[1,0,0,true,true,true]}", "invalid length 6"},
      {"{\"k\":[1,0,0,true,true,true,[\"" + huge + "\x01\"]]}", "[json.exception.parse_error"},
      {"{\"k\":[1." + std::string(1 << 20, '5') + ",0,0,true,true,true,[]]}", "invalid type: floating point `1.555"},
  };
  for (const auto& c : cases) {
    try {
      decode_catalogue(c.body);
      ADD_FAILURE() << c.expected_start;
    } catch (const DecodeError& e) {
      std::string what = e.what();
      EXPECT_EQ(what.rfind(c.expected_start, 0), 0u) << what.substr(0, 200);
      EXPECT_LT(what.size(), 1000u) << c.expected_start;
    }
  }
}

TEST(LogPrefix, CutsAtAWholeCharacterAndTellsTheLength) {
  EXPECT_EQ(log_prefix("short", 8), "short");
  EXPECT_EQ(log_prefix("abcdefghij", 4), "abcd… (10 bytes)");
  // "é" is two bytes; a cut inside it backs up to before it.
  EXPECT_EQ(log_prefix("abc\xc3\xa9xyz", 4), "abc… (8 bytes)");
}

TEST(LogPrefix, EscapesWhatItKeeps) {
  EXPECT_EQ(log_prefix("a\nb\x1b", 8), "a\\nb\\x1b");
  EXPECT_EQ(log_prefix("\xff\xff\xff\xff\xff", 2), "\\xff\\xff… (5 bytes)");
}
