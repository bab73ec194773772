/*
 * Converts between nanosecond Instants and calendar dates and times. split cuts an instant into
 * whole seconds and non-negative nanoseconds; civil_from_seconds turns those into a Gregorian date
 * and time of day. Local offsets come from the C library's localtime_r, so they follow TZ. One
 * parser reads both stored UTC text and RFC 3339 text, and span lengths are rounded to whole
 * seconds and split at midnight.
 */
#include "base/local_time.hpp"

#include <cstdio>
#include <ctime>

namespace ostrel::local_time {
namespace {

using namespace std::chrono;

Civil civil_from_seconds(int64_t secs, int64_t nanos) {
  // floor, not truncation, keeps rem in 0..86399 before 1970: secs = -1 gives 1969-12-31 with rem
  // 86399, that is 23:59:59.
  auto days = floor<std::chrono::days>(sys_seconds(seconds(secs)));
  year_month_day ymd(days);
  int64_t rem = secs - duration_cast<seconds>(days.time_since_epoch()).count();
  Civil c;
  c.year = int(ymd.year());
  c.month = int(unsigned(ymd.month()));
  c.day = int(unsigned(ymd.day()));
  c.hour = int(rem / 3600);
  c.minute = int(rem % 3600 / 60);
  c.second = int(rem % 60);
  c.nanos = nanos;
  return c;
}

// The remainder is moved up to be non-negative: -1 ns becomes secs -1, nanos 999999999.
void split(Instant i, int64_t& secs, int64_t& nanos) {
  auto ns = i.time_since_epoch().count();
  secs = ns / 1'000'000'000;
  nanos = ns % 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
}

// Writes the fewest of 3, 6 or 9 digits that lose nothing: 1,500,000 ns gives ".001500", and 0
// gives no fraction at all.
std::string fraction_text(int64_t nanos) {
  if (nanos == 0) return "";
  char buf[32];
  if (nanos % 1'000'000 == 0) std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(nanos / 1'000'000));
  else if (nanos % 1'000 == 0) std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(nanos / 1'000));
  else std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
  return buf;
}

// Reads exactly `n` ASCII digits with no sign; it fails when they run past the end.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Parses "YYYY-MM-DD?HH:MM:SS[.f+](Z|±HH:MM)" where ? is one of `seps`. With `offset_optional`
// a text that ends after the time (or its fraction) is read as UTC.
std::optional<DateTime> parse(std::string_view s, std::string_view seps, bool offset_optional) {
  // The first digits call checks its own bounds; the length check of 19 then keeps every fixed
  // index up to s[18] in range.
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || seps.find(s[10]) == std::string_view::npos || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  size_t pos = 19;
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    // Each further digit is worth a tenth of the one before, so ".5" gives 500,000,000 ns; more
    // than nine digits are refused.
    int64_t scale = 100'000'000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start || pos - start > 9) return std::nullopt;
  }
  int32_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // An offset must be exactly "±HH:MM", six characters.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    // The offset is subtracted below to reach UTC: "12:00:00+02:00" gives 10:00:00 UTC.
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else if (!offset_optional) {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  year_month_day ymd{year(y), month(unsigned(mo)), day(unsigned(d))};
  // A seconds field of 60 passes here so that the leap-second case below can handle it.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  if (se == 60) se = 59;  // a leap second reads as the second before it
  int64_t secs = duration_cast<seconds>(sys_days(ymd).time_since_epoch()).count() + h * 3600 + mi * 60 + se - offset;
  return DateTime{Instant(nanoseconds(secs * 1'000'000'000 + nanos)), offset};
}

}  // namespace

Monotonic now_monotonic() { return std::chrono::steady_clock::now(); }

Instant now_instant() { return time_point_cast<nanoseconds>(system_clock::now()); }

// tm_gmtoff is the offset east of UTC, in seconds; when localtime_r fails, the instant is treated
// as UTC.
int32_t local_offset(Instant instant) {
  int64_t secs, nanos;
  split(instant, secs, nanos);
  time_t t = static_cast<time_t>(secs);
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

DateTime to_local(Instant instant) { return DateTime{instant, local_offset(instant)}; }
DateTime now_local() { return to_local(now_instant()); }

Civil civil(const DateTime& dt) {
  int64_t secs, nanos;
  split(dt.instant, secs, nanos);
  // The offset is added before the fields are computed, so they show the wall-clock time at that
  // offset.
  return civil_from_seconds(secs + dt.offset_seconds, nanos);
}

std::string format_stored_instant(Instant instant) {
  int64_t secs, nanos;
  split(instant, secs, nanos);
  Civil c = civil_from_seconds(secs, nanos);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  // Stored text is always UTC with a space separator and "+00:00"; parse_stored_instant reads it
  // back.
  return std::string(buf) + fraction_text(nanos) + "+00:00";
}

std::optional<Instant> parse_stored_instant(std::string_view text) {
  // Stored text may use a space or T, and may lack an offset, in which case it is read as UTC.
  auto dt = parse(text, " T", /*offset_optional=*/true);
  if (!dt) return std::nullopt;
  return dt->instant;
}

// RFC 3339 requires an offset and accepts T, t or a space between the date and the time.
std::optional<DateTime> parse_rfc3339(std::string_view text) { return parse(text, "Tt ", /*offset_optional=*/false); }

std::string format_rfc3339(const DateTime& dt) {
  Civil c = civil(dt);
  char buf[48];
  int off = dt.offset_seconds;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  char tz[16];
  // Only hours and minutes are written, so any seconds in the offset are dropped.
  std::snprintf(tz, sizeof tz, "%c%02d:%02d", sign, off / 3600, off % 3600 / 60);
  return std::string(buf) + fraction_text(c.nanos) + tz;
}

std::string date_text(const DateTime& dt) {
  Civil c = civil(dt);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::string local_date(Instant instant) { return date_text(to_local(instant)); }

int64_t whole_seconds(Instant from, Instant to) {
  // For example, from minus to equal to -1.5 s gives -1.
  return duration_cast<seconds>(to - from).count();  // truncates toward zero
}

int64_t nearest_seconds(nanoseconds length) {
  if (length <= nanoseconds::zero()) return 0;
  // For example, 1.5 s gives 2 and 1.499 s gives 1; zero and negative lengths give 0.
  return duration_cast<seconds>(length + milliseconds(500)).count();  // halves round up
}

int64_t span_seconds(Instant from, Instant to) { return nearest_seconds(to - from); }

std::vector<DayEntry> split_days(const DateTime& from, const DateTime& to) {
  Civil lf = civil(from), lt = civil(to);
  // When both ends share a day of the month, the whole span goes into one entry dated by `to`;
  // otherwise it is split at midnight.
  if (lf.day == lt.day) return {DayEntry{span_seconds(from.instant, to.instant), date_text(to)}};
  // The two shares come from the times of day; the first is rounded on its own and the second
  // gets the rest of the rounded whole, so the two always add up to the rounded sum.
  auto time_of_day = [](const Civil& c) {
    return seconds(c.hour * 3600 + c.minute * 60 + c.second) + nanoseconds(c.nanos);
  };
  // For example, 23:59:59.6 to 00:00:00.6 gives a first share of 0.4 s, rounded to 0; the rounded
  // sum is 1, so the second entry gets 1.
  const nanoseconds first = std::chrono::days(1) - time_of_day(lf), second = time_of_day(lt);
  const int64_t first_seconds = nearest_seconds(first);
  return {DayEntry{first_seconds, date_text(from)},
          DayEntry{nearest_seconds(first + second) - first_seconds, date_text(to)}};
}

}  // namespace ostrel::local_time
