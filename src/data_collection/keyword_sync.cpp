#include "data_collection/keyword_sync.hpp"

#include <algorithm>
#include <iostream>
#include <thread>
#include <unordered_map>

#include "base/sqlite.hpp"
#include "data_collection/payloads.hpp"
#include "main/app_state.hpp"
#include "matcher/matcher.hpp"

namespace ostrel::data_collection {
namespace {

std::string ascii_lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

// The fixed categories 0 and 1 must never be created or linked from outside data.
bool names_fixed_category(const std::string& name) {
  std::string n = ascii_lower(trim(name));
  return n == "uncategorized" || n == "focus";
}

std::optional<bool> productivity_of(const KeywordStats& s) {
  int64_t p = s.productive_votes, u = s.unproductive_votes, n = s.neutral_votes;
  if (p > u && p > n) return true;
  if (u > n) return false;
  return std::nullopt;
}

struct Unsubmitted {
  int64_t id;
  SubmissionRow row;
};

// Adds one catalogue entry with its category links inside a savepoint, so a failure leaves
// neither the keyword nor a part of its links. Returns false when the entry was skipped.
bool add_entry(sqlite::Connection& db, const std::string& keyword, const KeywordStats& stats,
               std::unordered_map<std::string, int64_t>& category_ids) {
  db.execute_batch("SAVEPOINT catalogue_entry");
  std::unordered_map<std::string, int64_t> created;
  try {
    auto ins = db.prepare(
        "INSERT INTO keywords(keyword, is_productive, check_in_title, check_in_url, check_in_executable_name) "
        "VALUES (?1, ?2, ?3, ?4, ?5);");
    ins.bind_all(keyword, productivity_of(stats), stats.check_in_title, stats.check_in_url,
                 stats.check_in_executable_name);
    ins.run();
    if (db.changes() != 1) throw sqlite::Error(0, "keyword not inserted");
  } catch (const sqlite::Error&) {
    // Above all a keyword of exactly this text exists already (a disabled one): skip it quietly.
    db.execute_batch("ROLLBACK TO catalogue_entry; RELEASE catalogue_entry");
    return false;
  }
  try {
    int64_t keyword_id = db.last_insert_rowid();
    for (const auto& name : stats.categories) {
      int64_t category_id;
      if (auto it = category_ids.find(name); it != category_ids.end()) {
        category_id = it->second;
      } else if (auto jt = created.find(name); jt != created.end()) {
        category_id = jt->second;
      } else {
        auto cat = db.prepare("INSERT INTO categories(name) VALUES(?1);");
        cat.bind_all(name).run();
        if (db.changes() != 1) throw sqlite::Error(0, "category not inserted");
        category_id = db.last_insert_rowid();
        created.emplace(name, category_id);
      }
      db.prepare("INSERT INTO category_keywords(category_id, keyword_id) VALUES(?1, ?2);")
          .bind_all(category_id, keyword_id)
          .run();
    }
    db.execute_batch("RELEASE catalogue_entry");
  } catch (const sqlite::Error& e) {
    db.execute_batch("ROLLBACK TO catalogue_entry; RELEASE catalogue_entry");
    std::cerr << "Keyword sync: skipped catalogue keyword \"" << keyword << "\": " << e.what() << std::endl;
    return false;
  }
  category_ids.insert(created.begin(), created.end());
  return true;
}

std::vector<Unsubmitted> read_unsubmitted(sqlite::Connection& db) {
  std::vector<Unsubmitted> out;
  auto rows = db.prepare(
      "SELECT id, keyword, is_productive, check_in_title, check_in_url, check_in_executable_name "
      "FROM keywords WHERE submitted = FALSE;");
  while (rows.step()) {
    Unsubmitted u;
    u.id = rows.column_int64(0);
    auto cats = db.prepare(
        "SELECT categories.name FROM category_keywords INNER JOIN categories ON categories.id = "
        "category_keywords.category_id WHERE category_keywords.keyword_id = ?1;");
    cats.bind_all(u.id);
    while (cats.step()) u.row.categories.push_back(cats.column_text(0));
    u.row.keyword = rows.column_text(1);
    u.row.is_productive = rows.column_optional_bool(2);
    u.row.check_in_title = rows.column_bool(3);
    u.row.check_in_url = rows.column_bool(4);
    u.row.check_in_executable_name = rows.column_bool(5);
    out.push_back(std::move(u));
  }
  return out;
}

}  // namespace

PassOutcome keywords_pass(const shell::AppHandle& app, HttpClient& http, const std::string& base_url) {
  auto& state = app.state<AppState>();
  PassOutcome outcome;

  // Download and decode with no lock held; the status is not looked at.
  HttpResponse answer = http.get(base_url + "/keywords.json", kMaxCatalogueBytes);
  Catalogue catalogue = decode_catalogue(answer.body);

  std::vector<Unsubmitted> unsubmitted;
  {
    auto db = state.db.lock();
    auto keyword_map = state.keyword_map.read();
    std::unordered_map<std::string, int64_t> category_ids;
    {
      auto cats = db->prepare("SELECT id, name FROM categories WHERE id > 1;");
      while (cats.step()) category_ids.emplace(cats.column_text(1), cats.column_int64(0));
    }
    for (const auto& [keyword, stats] : catalogue) {
      int64_t top = std::max({stats.productive_votes, stats.unproductive_votes, stats.neutral_votes});
      if (top < 3) continue;
      if (trim(keyword).empty()) continue;
      if (keyword_map->contains(ascii_lower(keyword))) continue;
      if (std::any_of(stats.categories.begin(), stats.categories.end(), names_fixed_category)) continue;
      if (add_entry(*db, keyword, stats, category_ids)) ++outcome.keywords_added;
    }
    unsubmitted = read_unsubmitted(*db);
  }  // the map's read lock is released before the database lock

  if (!unsubmitted.empty()) {
    std::vector<SubmissionRow> rows;
    rows.reserve(unsubmitted.size());
    for (const auto& u : unsubmitted) rows.push_back(u.row);
    long status = 0;
    try {
      status = http.post_json(base_url + "/keywords/submit", encode_submission(rows));
    } catch (const TransportError&) {
      status = 0;
    }
    if (status >= 200 && status < 300) {
      // Only what was sent and accepted is marked; keywords added meanwhile go with a later pass.
      auto db = state.db.lock();
      sqlite::Transaction tx(*db);
      auto mark = db->prepare("UPDATE keywords SET submitted = TRUE WHERE id = ?1;");
      for (const auto& u : unsubmitted) {
        mark.bind_all(u.id).run();
        mark.reset();
      }
      tx.commit();
      outcome.keywords_submitted = static_cast<int>(unsubmitted.size());
    } else {
      outcome.submission_refused = true;
    }
  }

  if (outcome.keywords_added > 0) matcher::generate_matcher(app);
  return outcome;
}

std::chrono::milliseconds sync_backoff(int failures) {
  using namespace std::chrono;
  if (failures <= 0) return 0ms;
  milliseconds d = 1000ms;
  for (int i = 1; i < failures && d < 300000ms; ++i) d *= 2;
  return std::min<milliseconds>(d, 300000ms);
}

void init_keywords_collection(const shell::AppHandle& app, SyncOptions options) {
  using namespace std::chrono;
  Sleeper sleep = options.sleep ? options.sleep : Sleeper([](milliseconds d) { std::this_thread::sleep_for(d); });
  int failures = 0;
  while (!options.keep_running || options.keep_running()) {
    sleep(1000ms);
    std::string error;
    try {
      auto http = options.http->make();
      PassOutcome out = keywords_pass(app, *http, options.base_url);
      if (out.submission_refused) error = "the keyword submission was not accepted";
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (error.empty()) {
      failures = 0;
      continue;
    }
    ++failures;
    auto wait = sync_backoff(failures);
    std::cerr << "Keyword sync failed: " << error << "; retrying in " << duration_cast<seconds>(wait).count() << " s"
              << std::endl;
    sleep(wait);
  }
}

void run_keywords_collection(shell::AppHandle app) { init_keywords_collection(app); }

}  // namespace ostrel::data_collection
