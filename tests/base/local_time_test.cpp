#include <gtest/gtest.h>

#include "base/local_time.hpp"

using namespace ostrel::local_time;

TEST(StoredInstant, FractionUsesTheFewestOf369Digits) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2024-05-01T12:00:00Z", "2024-05-01 12:00:00+00:00"},
      {"2024-03-01T09:15:02.123+01:00", "2024-03-01 08:15:02.123+00:00"},
      {"2024-03-01T08:15:02.1234Z", "2024-03-01 08:15:02.123400+00:00"},
      {"2024-03-01T08:15:02.123456Z", "2024-03-01 08:15:02.123456+00:00"},
      {"2024-03-01T08:15:02.000000001Z", "2024-03-01 08:15:02.000000001+00:00"},
  };
  for (auto& c : cases) {
    auto dt = parse_rfc3339(c.in);
    ASSERT_TRUE(dt) << c.in;
    EXPECT_EQ(format_stored_instant(dt->instant), c.out);
    EXPECT_EQ(parse_stored_instant(c.out), dt->instant);
  }
  EXPECT_FALSE(parse_rfc3339("2024-02-30T00:00:00Z"));
  EXPECT_FALSE(parse_rfc3339("2024-03-01 08:15"));
  EXPECT_FALSE(parse_rfc3339("2024-03-01T08:15:02"));
  // A stored text without an offset is UTC; an argument without one stays refused (above).
  EXPECT_EQ(parse_stored_instant("2024-03-01 08:15:02.5"), parse_rfc3339("2024-03-01T08:15:02.5Z")->instant);
  EXPECT_EQ(parse_stored_instant("2024-03-01T08:15:02"), parse_rfc3339("2024-03-01T08:15:02Z")->instant);
  EXPECT_FALSE(parse_stored_instant("2024-03-01 08:15:02."));
}

TEST(DaySplit, SharesSecondsAtLocalMidnight) {
  auto at = [](const char* s) { return to_local(parse_rfc3339(s)->instant); };
  // TZ=Europe/Berlin (set by the test main).
  EXPECT_EQ(split_days(at("2024-05-01T23:59:30+02:00"), at("2024-05-02T00:00:10+02:00"), 40),
            (std::vector<DayEntry>{{30, "2024-05-01"}, {10, "2024-05-02"}}));
  EXPECT_EQ(split_days(at("2024-05-01T23:00:00+02:00"), at("2024-05-03T01:00:00+02:00"), 7200),
            (std::vector<DayEntry>{{3600, "2024-05-01"}, {3600, "2024-05-03"}}));
  EXPECT_EQ(split_days(at("2024-05-31T10:00:00+02:00"), at("2024-07-31T10:05:00+02:00"), 300),
            (std::vector<DayEntry>{{300, "2024-07-31"}}));
  EXPECT_EQ(local_date(parse_rfc3339("2024-05-01T22:30:00Z")->instant), "2024-05-02");
}
