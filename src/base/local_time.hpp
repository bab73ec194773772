#pragma once
// Local time in one place: the stored-instant text, RFC 3339 input, local calendar days and the
// day split of a span at local midnight. The zone is the process's (TZ), read through localtime_r.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::local_time {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;
// A reading of the monotonic clock: it never jumps when the wall clock is set.
using Monotonic = std::chrono::steady_clock::time_point;

// An instant together with the UTC offset (seconds east) in which it is seen.
struct DateTime {
  Instant instant{};
  int32_t offset_seconds = 0;
};

struct Civil {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t nanos = 0;
};

Instant now_instant();
Monotonic now_monotonic();
// The local zone's offset at `instant`.
int32_t local_offset(Instant instant);
// The instant seen in the local zone.
DateTime to_local(Instant instant);
DateTime now_local();

// Wall-clock fields of `dt` in its own offset.
Civil civil(const DateTime& dt);

// "YYYY-MM-DD HH:MM:SS" in UTC, then ".fff", ".ffffff" or ".fffffffff" (the fewest digits that
// hold the fraction exactly; none when it is zero), then "+00:00".
std::string format_stored_instant(Instant instant);
// Reads a stored instant (also accepts "T" for the blank, "Z" or any ±HH:MM offset). A text
// without an offset, as SQLite's CURRENT_TIMESTAMP writes it, is read as UTC.
std::optional<Instant> parse_stored_instant(std::string_view text);
// RFC 3339 ("2024-03-01T08:15:02.5+01:00", "…Z"), keeping the offset it was written with.
std::optional<DateTime> parse_rfc3339(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS[.f]±HH:MM".
std::string format_rfc3339(const DateTime& dt);

// The calendar date of `dt` in its own offset: "YYYY-MM-DD".
std::string date_text(const DateTime& dt);
// The local calendar date of an instant.
std::string local_date(Instant instant);

// Whole seconds from `from` to `to`, the fraction dropped toward zero.
int64_t whole_seconds(Instant from, Instant to);

struct DayEntry {
  int64_t seconds = 0;
  std::string date;  // YYYY-MM-DD
  bool operator==(const DayEntry&) const = default;
};

// The one rounding rule for booked time: a length to the nearest whole second (halves up), 0 for
// a length of zero or less. Rounding to nearest loses no time on average, where dropping the
// fraction of every span would lose half a second per span.
int64_t nearest_seconds(std::chrono::nanoseconds length);
// The booked seconds of a span from `from` to `to`.
int64_t span_seconds(Instant from, Instant to);

// Shares a span's booked seconds between local days: one entry (`span_seconds`, date of `to`)
// when both ends have the same day of the month; else (the time from `from` to its midnight,
// date of `from`) and (the time since midnight of `to`, date of `to`), the first rounded on its own
// and the second getting the rest of the rounded sum. Recording and re-matching both book
// through this, so a re-match of unchanged keywords gives every day the same total.
std::vector<DayEntry> split_days(const DateTime& from, const DateTime& to);

}  // namespace ostrel::local_time
