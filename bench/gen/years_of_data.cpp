/*
 * Runs the year generator once per calendar year, oldest first, each year with its own first day,
 * length and seed.
 */
#include "gen/years_of_data.hpp"

#include <chrono>

#include "gen/year_of_data.hpp"

namespace ostrel::bench {

void generate_years_of_data(sqlite::Connection& conn, int last_year, int count) {
  // With last_year 2025 and count 3 this covers 2023 to 2025; a count of zero or less generates
  // nothing.
  for (int year = last_year - count + 1; year <= last_year; ++year) {
    YearOfDataOptions options;
    options.first_day = std::to_string(year) + "-01-01";
    options.days = std::chrono::year(year).is_leap() ? 366 : 365;
    // 2025 gives 2025 × 10,000 + 101 = 20,250,101, so each year draws a distinct seed.
    options.seed = static_cast<uint64_t>(year) * 10'000 + 101;
    generate_year_of_data(conn, options);
  }
}

}  // namespace ostrel::bench
