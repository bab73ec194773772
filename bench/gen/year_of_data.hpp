#pragma once
// A year of heavy use, generated into a migrated database for the benchmarks: triggers spread over
// the working hours of every day (a few sessions run past midnight), their keyword links, focus
// marks and uncategorized rows, and the day totals that the tracker would have written for them.
#include <cstdint>
#include <string>

#include "base/sqlite.hpp"

namespace ostrel::bench {

struct YearOfDataOptions {
  int64_t triggers = 1'000'000;
  // Triggers linked to one keyword each (texts built to contain that keyword).
  int64_t keyword_links = 800'000;
  // Of the linked triggers, those whose keyword is productive and that also count as focus.
  int64_t focus_marks = 100'000;
  // Triggers without keywords, listed in `uncategorized_triggers` (texts free of every keyword).
  int64_t uncategorized = 200'000;
  // The local day the year starts on (YYYY-MM-DD), and how many days the triggers cover.
  std::string first_day = "2025-01-01";
  int days = 365;
  uint64_t seed = 20250101;
};

// Fills `conn` (a database at the latest schema level, holding its seed keywords) in one
// transaction. Throws std::invalid_argument when the counts do not fit together or the database
// has no enabled keyword with a check flag, and sqlite::Error on a database failure.
void generate_year_of_data(sqlite::Connection& conn, const YearOfDataOptions& options = {});

}  // namespace ostrel::bench
