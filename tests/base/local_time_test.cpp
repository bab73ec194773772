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

TEST(DaySplit, SharesSecondsAtLocalMidnightRoundedToTheNearest) {
  auto at = [](const char* s) { return to_local(parse_rfc3339(s)->instant); };
  // TZ=Europe/Berlin (set by the test main).
  struct Case {
    const char *from, *to;
    std::vector<DayEntry> days;
  } cases[] = {
      {"2024-05-01T23:59:30+02:00", "2024-05-02T00:00:10+02:00", {{30, "2024-05-01"}, {10, "2024-05-02"}}},
      {"2024-05-01T23:00:00+02:00", "2024-05-03T01:00:00+02:00", {{3600, "2024-05-01"}, {3600, "2024-05-03"}}},
      // The same day of the month in another month: one entry of the full length (61 days, 5 min).
      {"2024-05-31T10:00:00+02:00", "2024-07-31T10:05:00+02:00", {{5'270'700, "2024-07-31"}}},
      // The nearest second, halves up; nothing below zero.
      {"2024-05-01T10:00:00.900+02:00", "2024-05-01T10:00:05.100+02:00", {{4, "2024-05-01"}}},
      {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00.500+02:00", {{1, "2024-05-01"}}},
      {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:42.499+02:00", {{42, "2024-05-01"}}},
      {"2024-05-01T10:00:05+02:00", "2024-05-01T10:00:00+02:00", {{0, "2024-05-01"}}},
      // Across midnight the first day is rounded on its own, the second gets the rest of the
      // rounded whole (0.6 + 0.6 = 1.2 s: 1 and 0).
      {"2024-05-01T23:59:59.400+02:00", "2024-05-02T00:00:00.600+02:00", {{1, "2024-05-01"}, {0, "2024-05-02"}}},
      {"2024-05-01T23:59:50.123+02:00",
       "2024-05-02T00:00:20.000000001+02:00",
       {{10, "2024-05-01"}, {20, "2024-05-02"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    EXPECT_EQ(split_days(at(c.from), at(c.to)), c.days);
  }
  EXPECT_EQ(local_date(parse_rfc3339("2024-05-01T22:30:00Z")->instant), "2024-05-02");
}
