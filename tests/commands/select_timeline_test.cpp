// The timeline through the router: grouping by productivity class in recording order, the drop of
// groups under a fifth of the longest one (in 32-bit floating point), and the join that follows.
#include <gtest/gtest.h>

#include "commands/select_fixture.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

// One span of a case: its length in milliseconds, its keywords and whether it was focus.
struct SpanSpec {
  // A value of 0 gives a span whose start and end coincide.
  int64_t millis;
  // A non-empty list also deletes the span's uncategorized_triggers row; an empty list leaves the
  // span unmatched, which the cases count as the class none.
  std::vector<int64_t> keywords;
  bool focused = false;
};

class Timeline : public QueryFixture {
 protected:
  // Stores the spans back to back from 2024-05-02 08:00 UTC, ids 1, 2, ...
  void record(const std::vector<SpanSpec>& spans) {
    // 08:00 lies inside the whole-day window that timeline() asks for.
    auto start = local_time::parse_rfc3339("2024-05-02T08:00:00Z")->instant;
    int64_t id = 1;
    for (const auto& s : spans) {
      // Spans are laid back to back: {100'000, 10'000} become 08:00:00–08:01:40 and
      // 08:01:40–08:01:50.
      auto end = start + std::chrono::milliseconds(s.millis);
      // Ids follow the order of the list, and grouping follows the ids, not the start times.
      store(id++, start, end, s.keywords, s.focused);
      start = end;
    }
  }
  void store(int64_t id, local_time::Instant from, local_time::Instant to, const std::vector<int64_t>& keywords,
             bool focused) {
    // An offset of 0 formats the instant as UTC, the "…Z" form the expected dateFrom and dateTo
    // strings use.
    auto rfc = [](local_time::Instant i) { return local_time::format_rfc3339(local_time::DateTime{i, 0}); };
    span(id, rfc(from), rfc(to), {}, focused);
    if (!keywords.empty()) h.exec("DELETE FROM uncategorized_triggers WHERE trigger_id = " + std::to_string(id));
    for (int64_t k : keywords)
      h.exec("INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (" + std::to_string(k) + ", " +
             std::to_string(id) + ")");
  }
  // The answer is [total seconds, longest group's seconds, segments], as GroupsDropsAndJoins reads
  // it.
  nlohmann::ordered_json timeline() {
    return h.ok("select_timeline_triggers", {{"from", "2024-05-02T00:00:00.000Z"}, {"to", "2024-05-03T00:00:00.000Z"}});
  }
  // Each segment as its class (P, U or -), its seconds and "F" when focused: "P150", "-60F".
  static std::vector<std::string> shapes(const nlohmann::ordered_json& segments) {
    std::vector<std::string> out;
    for (const auto& s : segments) {
      // A null isProductive is the class none; true gives P and false gives U.
      std::string c = s["isProductive"].is_null() ? "-" : s["isProductive"].get<bool>() ? "P" : "U";
      out.push_back(c + std::to_string(s["seconds"].get<int64_t>()) + (s["isFocused"].get<bool>() ? "F" : ""));
    }
    return out;
  }
};

// One keyword per class; `none` stores the span without any link.
const std::vector<int64_t> P{kProductive}, U{kUnproductive}, N{kNeutral}, none{};

// Every case clears the four tables before recording, so no case sees another's rows.
TEST_F(Timeline, GroupsDropsAndJoins) {
  struct Case {
    const char* name;
    std::vector<SpanSpec> spans;
    // `total` adds every row's whole seconds, dropped groups included; `max` is the longest group
    // before any join. In the short-gap case that is 100 + 10 + 50 = 160 and 100, not 150.
    int64_t total, max;
    std::vector<std::string> segments;
  } cases[] = {
      {"nothing recorded", {}, 0, 0, {}},
      {"one span", {{30'000, P}}, 30, 30, {"P30"}},
      {"a short neutral gap is dropped and its neighbours joined",
       {{100'000, P}, {10'000, N}, {50'000, P}},
       160,
       100,
       {"P150"}},
      {"a fifth of the longest group stays", {{100'000, P}, {20'000, U}}, 120, 100, {"P100", "U20"}},
      {"less than a fifth is dropped", {{100'000, P}, {19'000, U}}, 119, 100, {"P100"}},
      {"focus and unmatched share the class none; the later flag wins",
       {{30'000, P, true}, {30'000, none}},
       60,
       60,
       {"-60"}},
      {"the later flag wins the other way round", {{30'000, none}, {30'000, P, true}}, 60, 60, {"-60F"}},
      {"a 0 s span beside nothing else is dropped (0 / 0)", {{0, P}}, 0, 0, {}},
      {"whole seconds, truncated", {{10'900, U}, {1'999, U}}, 11, 11, {"U11"}},
      {"two links give two rows with the span's full seconds",
       {{40'000, {kProductive, kUnproductive}}},
       80,
       40,
       {"P40", "U40"}},
      {"neutral keywords and unmatched spans are one class",
       {{10'000, N}, {15'000, none}, {5'000, U}},
       30,
       25,
       {"-25", "U5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.exec(
        "DELETE FROM triggers; DELETE FROM trigger_keywords; DELETE FROM focused_triggers; "
        "DELETE FROM uncategorized_triggers;");
    record(c.spans);
    auto t = timeline();
    // The three-element answer holds even when nothing is recorded.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], c.total);
    EXPECT_EQ(t[1], c.max);
    EXPECT_EQ(shapes(t[2]), c.segments);
  }
}

// P100, N10, P50.5, U1: the neutral 10 and the 1 s both fall under 100 / 5 = 20 and are dropped,
// and the P groups join. 50.5 s truncates to 50, so seconds is 150, yet dateTo is 08:00 + 160.5 s.
// The total is 161 (100 + 10 + 50 + 1).
TEST_F(Timeline, AJoinedSegmentRunsFromTheFirstStartToTheLastEnd) {
  record({{100'000, P}, {10'000, N}, {50'500, P}, {1'000, U}});
  EXPECT_EQ(timeline().dump(),
            R"([161,100,[{"dateFrom":"2024-05-02T08:00:00Z","dateTo":"2024-05-02T08:02:40.500Z","seconds":150,)"
            R"("isProductive":true,"isFocused":false}]])");
}

TEST_F(Timeline, RowsAreGroupedInRecordingOrderWhateverTheirStartTimes) {
  // Trigger 2 starts first (a clock set back, or an imported database); grouping follows the ids:
  // P 100, neutral 10, P 50 joins into one segment from trigger 1's start, longest group 100.
  auto at = [](const char* s) { return local_time::parse_rfc3339(s)->instant; };
  // By start time trigger 2 would come first; by id it sits between the two P spans and is dropped
  // as 10 < 100 / 5.
  store(1, at("2024-05-02T09:00:00Z"), at("2024-05-02T09:01:40Z"), P, false);
  store(2, at("2024-05-02T08:00:00Z"), at("2024-05-02T08:00:10Z"), N, false);
  store(3, at("2024-05-02T10:00:00Z"), at("2024-05-02T10:00:50Z"), P, false);
  auto t = timeline();
  EXPECT_EQ(t[1], 100);
  EXPECT_EQ(shapes(t[2]), std::vector<std::string>{"P150"});
  // The joined segment takes trigger 1's start and trigger 3's end, ignoring trigger 2's earlier
  // start.
  EXPECT_EQ(t[2][0]["dateFrom"], "2024-05-02T09:00:00Z");
  EXPECT_EQ(t[2][0]["dateTo"], "2024-05-02T10:00:50Z");
}

TEST_F(Timeline, OnlySpansWhollyInsideTheWindowCount) {
  auto at = [](const char* s) { return local_time::parse_rfc3339(s)->instant; };
  // Triggers 1 and 3 each cross an edge of the window and are left out; only trigger 2 counts.
  store(1, at("2024-05-01T23:59:00Z"), at("2024-05-02T00:01:00Z"), P, false);
  store(2, at("2024-05-02T00:01:00Z"), at("2024-05-02T00:02:00Z"), U, false);
  store(3, at("2024-05-02T23:59:30Z"), at("2024-05-03T00:00:30Z"), P, false);
  EXPECT_EQ(timeline().dump(),
            R"([60,60,[{"dateFrom":"2024-05-02T00:01:00Z","dateTo":"2024-05-02T00:02:00Z","seconds":60,)"
            R"("isProductive":false,"isFocused":false}]])");
  // A window without `to` is refused, and the message names the missing key.
  auto err = h.error("select_timeline_triggers", {{"from", "2024-05-02T00:00:00Z"}});
  EXPECT_NE(err.find("`to`"), std::string::npos) << err;
}

}  // namespace
}  // namespace ostrel::testing
