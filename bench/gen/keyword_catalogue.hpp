#pragma once
// A large made-up keyword catalogue for the benchmarks: distinct keyword texts (made-up words,
// two-word names and domain names, distinct also in ASCII lower case) with one or two of sixty
// category names, or none. The same texts either as the web service's catalogue body or written
// straight into a database.
#include <cstdint>
#include <string>
#include <vector>

#include "base/sqlite.hpp"

namespace ostrel::bench {

struct CatalogueEntry {
  std::string keyword;
  bool check_in_title = true, check_in_url = false, check_in_executable_name = false;
  std::vector<std::string> categories;
};

// `count` entries, the same for the same seed.
std::vector<CatalogueEntry> made_up_catalogue(size_t count, uint64_t seed = 7);

// The catalogue document with every entry well voted (productive), in the object form.
std::string catalogue_body(const std::vector<CatalogueEntry>& entries);

// Stores the entries as submitted keywords with their category links (categories created by
// name), in one transaction.
void store_catalogue(sqlite::Connection& conn, const std::vector<CatalogueEntry>& entries);

}  // namespace ostrel::bench
