#pragma once
// Several years of heavy use for the benchmarks that watch how reads grow with the history: the
// year generator run once per calendar year, each year with its own seed, so that every year
// holds what a generated year holds (a million triggers, their links, focus marks, uncategorized
// rows and day totals), one after another in id order.
#include <string>

#include "base/sqlite.hpp"

namespace ostrel::bench {

// Fills `conn` (a database at the latest schema level, holding its seed keywords) with the years
// `last_year - count + 1` to `last_year`, one transaction per year.
void generate_years_of_data(sqlite::Connection& conn, int last_year, int count);

}  // namespace ostrel::bench
