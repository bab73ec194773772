#include "commands/select_commands/query_support.hpp"

#include "commands/rows.hpp"

namespace ostrel::commands::select_commands {
namespace {

// Instants are nanosecond counts in 64 bits, which reach from September 1677 to April 2262; the
// years inside that span are the ones a date window may name.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

std::string_view trim_trailing_space(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool year_in_range(std::string_view s) {
  if (s.size() < 4) return false;
  int year = 0;
  for (int i = 0; i < 4; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    year = year * 10 + (s[i] - '0');
  }
  return year >= kFirstYear && year <= kLastYear;
}

}  // namespace

local_time::Instant instant_arg(const Args& args, const std::string& key) {
  const std::string raw = args.text(key);
  const std::string_view text = trim_trailing_space(raw);
  auto parsed = year_in_range(text) ? local_time::parse_rfc3339(text) : std::nullopt;
  if (!parsed) args.reject(key, "input is not an RFC 3339 date-time between 1678 and 2261: `" + raw + "`");
  return parsed->instant;
}

std::string local_day_arg(const Args& args, const std::string& key) {
  return local_time::local_date(instant_arg(args, key));
}

std::string stored_instant_arg(const Args& args, const std::string& key) {
  return local_time::format_stored_instant(instant_arg(args, key));
}

std::string instant_json_text(local_time::Instant instant) {
  std::string text = local_time::format_rfc3339(local_time::DateTime{instant, 0});
  // format_rfc3339 writes the zero offset as "+00:00"; results use the letter Z.
  text.replace(text.size() - 6, 6, "Z");
  return text;
}

local_time::Instant read_instant(const sqlite::Statement& st, int col) {
  const std::string_view text = column::text_view(st, col);
  auto instant = local_time::parse_stored_instant(trim_trailing_space(text));
  if (!instant)
    throw sqlite::Error(SQLITE_MISMATCH, "Conversion error from type Text at index: " + std::to_string(col) +
                                             ", not a stored instant: `" + std::string(text) + "`");
  return *instant;
}

PageWindow page_window(int64_t current_page, int64_t limit, EmptyPage empty) {
  if (empty == EmptyPage::Allowed && limit < 0)
    throw CommandError("Invalid page size " + std::to_string(limit) + ": limit must not be negative");
  if (empty == EmptyPage::Refused && limit < 1)
    throw CommandError("Invalid page size " + std::to_string(limit) + ": limit must be at least 1");
  // Page numbers count from 1; page 0 and below read as the first page, as SQLite would read the
  // negative offset they give.
  int64_t offset = 0;
  if (current_page > 1 && __builtin_mul_overflow(current_page - 1, limit, &offset))
    throw CommandError("Page " + std::to_string(current_page) + " with limit " + std::to_string(limit) +
                       " is out of range");
  return PageWindow{limit, offset};
}

int64_t page_count(int64_t count, int64_t limit) {
  // The ceiling of count / limit without forming count + limit - 1, which could overflow.
  return count / limit + (count % limit > 0 ? 1 : 0);
}

}  // namespace ostrel::commands::select_commands
