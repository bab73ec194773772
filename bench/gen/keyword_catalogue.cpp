/*
 * Makes a deterministic catalogue of made-up keywords, then either serialises it as a JSON object
 * or writes it into the database. made_up_catalogue draws texts from one seeded generator, drops
 * any text whose ASCII lower-case form was already produced, and gives each kept entry its check
 * places and category names. catalogue_body and store_catalogue both take that vector as it is, so
 * the same seed yields the same document and the same rows.
 */
#include "gen/keyword_catalogue.hpp"

#include <nlohmann/json.hpp>

#include <iterator>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace ostrel::bench {

std::vector<CatalogueEntry> made_up_catalogue(size_t count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const char* syllables[] = {"ka",  "lo",  "mi",  "ne",  "ru",  "sa",  "ti",  "vo",  "bre", "dan", "fel",
                             "gor", "hul", "jin", "kos", "lum", "mar", "nix", "pol", "qua", "ris", "sen",
                             "tor", "ush", "vel", "wex", "yar", "zen", "ath", "eon", "ist", "ory"};
  const char* tlds[] = {".com", ".org", ".net", ".io", ".app"};
  auto word = [&] {
    std::string w;
    // Two to four syllables, so a word is four to twelve letters long.
    size_t n = 2 + rng() % 3;
    for (size_t i = 0; i < n; ++i) w += syllables[rng() % std::size(syllables)];
    return w;
  };
  std::unordered_set<std::string> seen;
  std::vector<CatalogueEntry> out;
  out.reserve(count);
  while (out.size() < count) {
    CatalogueEntry e;
    // A quarter of texts are two words with a blank, a quarter are a word with a top-level domain,
    // and half are two words run together.
    switch (rng() % 4) {
      case 0: e.keyword = word() + " " + word(); break;
      case 1: e.keyword = word() + tlds[rng() % std::size(tlds)]; break;
      default: e.keyword = word() + word(); break;
    }
    if (rng() % 3 == 0) e.keyword[0] = static_cast<char>(e.keyword[0] - 'a' + 'A');
    std::string key = e.keyword;
    for (auto& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Duplicates by lower-case key are dropped after their draws are made, so the loop may run
    // more than `count` rounds but still comes out the same for a given seed.
    if (!seen.insert(key).second) continue;
    e.check_in_title = rng() % 10 != 0;
    e.check_in_url = rng() % 2 == 0;
    e.check_in_executable_name = rng() % 5 == 0;
    // About a tenth of entries get no category, and about a fifth of the rest get two.
    size_t links = rng() % 10 == 0 ? 0 : (rng() % 5 == 0 ? 2 : 1);
    size_t first = rng() % 60;
    for (size_t i = 0; i < links; ++i)
      e.categories.push_back("Catalogue group " + std::to_string((first + i * 7) % 60));
    out.push_back(std::move(e));
  }
  return out;
}

std::string catalogue_body(const std::vector<CatalogueEntry>& entries) {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& e : entries) {
    doc[e.keyword] = {{"productive_votes", 5},
                      {"unproductive_votes", 0},
                      {"neutral_votes", 0},
                      {"check_in_title", e.check_in_title},
                      {"check_in_url", e.check_in_url},
                      {"check_in_executable_name", e.check_in_executable_name},
                      {"categories", e.categories}};
  }
  return doc.dump();
}

void store_catalogue(sqlite::Connection& conn, const std::vector<CatalogueEntry>& entries) {
  sqlite::Transaction tx(conn);
  std::unordered_map<std::string, int64_t> category_ids;
  {
    // Existing categories are looked up by name first, so entries reuse them instead of adding a
    // second row with the same name.
    auto cats = conn.prepare("SELECT id, name FROM categories");
    while (cats.step()) category_ids.emplace(cats.column_text(1), cats.column_int64(0));
  }
  auto add_keyword = conn.prepare(
      "INSERT INTO keywords(keyword, is_productive, check_in_title, check_in_url, check_in_executable_name, "
      "submitted) VALUES (?1, TRUE, ?2, ?3, ?4, TRUE)");
  auto add_category = conn.prepare("INSERT INTO categories(name) VALUES (?1)");
  auto link = conn.prepare("INSERT INTO category_keywords(category_id, keyword_id) VALUES (?1, ?2)");
  for (const auto& e : entries) {
    add_keyword.bind_all(e.keyword, e.check_in_title, e.check_in_url, e.check_in_executable_name).run();
    add_keyword.reset();
    // Read before any category insert, because that insert would move last_insert_rowid to the
    // category row.
    int64_t keyword_id = conn.last_insert_rowid();
    for (const auto& name : e.categories) {
      auto it = category_ids.find(name);
      if (it == category_ids.end()) {
        add_category.bind_all(name).run();
        add_category.reset();
        it = category_ids.emplace(name, conn.last_insert_rowid()).first;
      }
      link.bind_all(it->second, keyword_id).run();
      link.reset();
    }
  }
  tx.commit();
}

}  // namespace ostrel::bench
