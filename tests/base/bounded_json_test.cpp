/*
 * Checks parse_bounded_json and parse_json_pruned. parse_bounded_json refuses nesting deeper than
 * 64 levels, invalid UTF-8, out-of-range numbers and broken syntax with a JsonInputError in plain
 * words. parse_json_pruned keeps the outer levels up to a given depth, reports through its out
 * flag whether deeper content was left out, and returns a discarded value instead of throwing.
 */
#include "base/bounded_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// Gives depth levels of empty arrays; nested(2) is "[[]]".
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Returns the refusal's text, or "(parsed)" when the text is accepted.
std::string refusal(const std::string& text) {
  try {
    ostrel::parse_bounded_json(text);
  } catch (const ostrel::JsonInputError& e) {
    return e.what();
  }
  return "(parsed)";
}

}  // namespace

TEST(BoundedJson, RefusesWhatIsNotJsonInWords) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {nested(64), "(parsed)"},
      {nested(65), "nested deeper than 64 levels"},
      {"{\"a\":" + nested(200000) + "}", "nested deeper than 64 levels"},
      {"{\"a\":\"\xFF\"}", "a string is not valid UTF-8 at byte 7"},
      {"{\"a\":\"\\udc00\"}", "a string is not valid UTF-8 at byte 12"},
      {"{\"a\":1e400}", "a number is out of range"},
      {"{\"a\":", "the text ends too early"},
      {"{\"a\" 1}", "not valid JSON at byte 6"},
      {"", "the text ends too early"},
  };
  // Only the first 40 characters are printed on failure, which keeps the 400000-byte case
  // readable.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.error) << c.text.substr(0, 40);
  EXPECT_EQ(ostrel::parse_bounded_json(R"({"a":[1,{"b":null}]})").dump(), R"({"a":[1,{"b":null}]})");
}

TEST(BoundedJson, PruningKeepsTheEnvelopeAndSaysWhatWasLeftOut) {
  bool pruned = true;
  // Three levels (object, args, a) fit the limit of 3, so nothing is left out and pruned is
  // cleared.
  auto shallow = ostrel::parse_json_pruned(R"({"id":1,"args":{"a":[1]}})", 3, pruned);
  EXPECT_FALSE(pruned);
  EXPECT_EQ(shallow["args"]["a"][0], 1);

  auto deep = ostrel::parse_json_pruned("{\"id\":1,\"args\":{\"a\":" + nested(100000) + "}}", 3, pruned);
  EXPECT_TRUE(pruned);
  // The envelope's shallow fields survive even though content below three levels was dropped.
  EXPECT_EQ(deep["id"], 1);

  // Text that does not parse gives a discarded value rather than an exception.
  EXPECT_TRUE(ostrel::parse_json_pruned("{", 3, pruned).is_discarded());
}
