#pragma once
// The generated year as a database file that several benchmark programs share: opened and brought
// to the latest schema level (with the start-up indexes), and filled on the first run.
#include <string>

#include "base/sqlite.hpp"

namespace ostrel::bench {

// The file named by the environment variable `env_name`, or `fallback` when it is unset.
std::string year_file_path(const char* env_name, const std::string& fallback);

// Opens the file, migrates it and generates the year into it when it holds no trigger yet.
// `generated`, when given, tells whether this call wrote the year. With `years` above one, the
// file holds that many years ending with the generated year's (see generate_years_of_data).
sqlite::Connection open_year_file(const std::string& path, bool* generated = nullptr, int years = 1);

}  // namespace ostrel::bench
