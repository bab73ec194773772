#include "data_collection/keyword_sync.hpp"

#include <algorithm>
#include <iostream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/blank_text.hpp"
#include "base/memory.hpp"
#include "base/sqlite.hpp"
#include "data_collection/payloads.hpp"
#include "data_collection/sync_log.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"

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

bool is_unfit_category_name(const std::string& name) {
  return name.size() > kMaxCategoryNameBytes || is_blank_text(name);
}

bool names_a_category_twice(const std::vector<std::string>& names) {
  std::unordered_set<std::string_view> seen;
  for (const auto& n : names)
    if (!seen.insert(n).second) return true;
  return false;
}

std::optional<bool> productivity_of(const KeywordStats& s) {
  int64_t p = s.productive_votes, u = s.unproductive_votes, n = s.neutral_votes;
  if (p > u && p > n) return true;
  if (u > n) return false;
  return std::nullopt;
}

using Entry = Catalogue::value_type;

void note_skip(PassOutcome& outcome, const std::string& reason, const std::string& keyword) {
  auto& s = outcome.skipped[reason];
  if (s.count++ == 0) s.first_keyword = log_prefix(keyword);
}

// The entries worth adding: well voted, not blank, not over-long, not known to the matcher, and
// not naming a fixed, blank or over-long category or a category twice. Compared against the matcher's map, which
// holds the enabled keywords.
std::vector<const Entry*> candidates(const Catalogue& catalogue, const matcher::KeywordMap& known,
                                     PassOutcome& outcome) {
  std::vector<const Entry*> out;
  for (const auto& entry : catalogue) {
    const auto& [keyword, stats] = entry;
    int64_t top = std::max({stats.productive_votes, stats.unproductive_votes, stats.neutral_votes});
    if (top < 3) continue;
    if (is_blank_text(keyword)) continue;
    if (keyword.size() > matcher::kMaxKeywordBytes) continue;
    if (known.contains(ascii_lower(keyword))) continue;
    if (std::any_of(stats.categories.begin(), stats.categories.end(), names_fixed_category)) continue;
    if (std::any_of(stats.categories.begin(), stats.categories.end(), is_unfit_category_name)) {
      note_skip(outcome, "a category name is blank or longer than " + std::to_string(kMaxCategoryNameBytes) + " bytes",
                keyword);
      continue;
    }
    if (names_a_category_twice(stats.categories)) {
      note_skip(outcome, "a category is named twice in its list", keyword);
      continue;
    }
    out.push_back(&entry);
  }
  return out;
}

// The statements of one pass's additions, prepared once for all its entries.
struct Additions {
  explicit Additions(sqlite::Connection& db)
      : db(db),
        keyword(db.prepare("INSERT INTO keywords(keyword, is_productive, check_in_title, check_in_url, "
                           "check_in_executable_name) VALUES (?1, ?2, ?3, ?4, ?5);")),
        category(db.prepare("INSERT INTO categories(name) VALUES(?1);")),
        link(db.prepare("INSERT INTO category_keywords(category_id, keyword_id) VALUES(?1, ?2);")),
        savepoint(db.prepare("SAVEPOINT catalogue_entry;")),
        release(db.prepare("RELEASE catalogue_entry;")),
        rollback(db.prepare("ROLLBACK TO catalogue_entry;")) {
    auto cats = db.prepare("SELECT id, name FROM categories WHERE id > 1;");
    while (cats.step()) category_ids.emplace(cats.column_text(1), cats.column_int64(0));
  }

  // How many categories adding the entry would create.
  size_t new_categories(const KeywordStats& stats) const {
    size_t n = 0;
    for (const auto& name : stats.categories) n += category_ids.contains(name) ? 0 : 1;
    return n;  // the list names each category once (see `candidates`)
  }

  // Adds one entry with its category links inside a savepoint, so a failure leaves neither the
  // keyword nor a part of its links. Returns false when the entry was skipped.
  bool add(const std::string& text, const KeywordStats& stats, PassOutcome& outcome) {
    run(savepoint);
    std::unordered_map<std::string, int64_t> created;
    try {
      keyword.bind_all(text, productivity_of(stats), stats.check_in_title, stats.check_in_url,
                       stats.check_in_executable_name);
      run(keyword);
      if (db.changes() != 1) throw sqlite::Error(0, "keyword not inserted");
    } catch (const sqlite::Error&) {
      // Above all a keyword of exactly this text was stored meanwhile: skip it quietly.
      undo();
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
          run(category.bind_all(name));
          if (db.changes() != 1) throw sqlite::Error(0, "category not inserted");
          category_id = db.last_insert_rowid();
          created.emplace(name, category_id);
        }
        run(link.bind_all(category_id, keyword_id));
      }
      run(release);
    } catch (const sqlite::Error& e) {
      undo();
      note_skip(outcome, e.what(), text);
      return false;
    }
    category_ids.insert(created.begin(), created.end());
    categories_created += created.size();
    return true;
  }

  static void run(sqlite::Statement& st) {
    try {
      st.run();
    } catch (...) {
      st.reset();
      throw;
    }
    st.reset();
  }
  void undo() {
    run(rollback);
    run(release);
  }

  sqlite::Connection& db;
  sqlite::Statement keyword, category, link, savepoint, release, rollback;
  std::unordered_map<std::string, int64_t> category_ids;
  size_t categories_created = 0;
};

// Adds up to kMaxNewKeywordsPerPass of the candidates in one transaction, creating at most
// kMaxNewCategoriesPerPass categories for them; an entry that would create more waits for a later
// pass. Exact texts of stored keywords that the matcher does not know (disabled ones) are passed
// over without an attempt, so they never use up the pass's share.
int add_candidates(sqlite::Connection& db, const std::vector<const Entry*>& entries, PassOutcome& outcome) {
  std::unordered_set<std::string> disabled;
  {
    auto st = db.prepare("SELECT keyword FROM keywords WHERE is_disabled != 0;");
    while (st.step()) disabled.insert(st.column_text(0));
  }
  sqlite::Transaction tx(db);
  Additions additions(db);
  int added = 0;
  size_t taken = 0;
  for (const Entry* e : entries) {
    if (taken == kMaxNewKeywordsPerPass) break;
    if (disabled.contains(e->first)) continue;
    size_t needed = additions.new_categories(e->second);
    if (needed > kMaxNewCategoriesPerPass) {
      note_skip(outcome, "the entry names more new categories than one pass creates", e->first);
      continue;
    }
    if (additions.categories_created + needed > kMaxNewCategoriesPerPass) continue;
    ++taken;
    if (additions.add(e->first, e->second, outcome)) ++added;
  }
  tx.commit();
  return added;
}

struct Unsubmitted {
  int64_t id;
  SubmissionRow row;
};

// The first kMaxSubmittedPerPass keywords not yet submitted, in id order, with their category
// names in the order of their links.
std::vector<Unsubmitted> read_unsubmitted(sqlite::Connection& db) {
  std::vector<Unsubmitted> out;
  std::unordered_map<int64_t, size_t> index;
  auto rows = db.prepare(
      "SELECT id, keyword, is_productive, check_in_title, check_in_url, check_in_executable_name "
      "FROM keywords WHERE submitted = FALSE ORDER BY id LIMIT ?1;");
  rows.bind_all(static_cast<int64_t>(kMaxSubmittedPerPass));
  while (rows.step()) {
    Unsubmitted u;
    u.id = rows.column_int64(0);
    u.row.keyword = rows.column_text(1);
    u.row.is_productive = rows.column_optional_bool(2);
    u.row.check_in_title = rows.column_bool(3);
    u.row.check_in_url = rows.column_bool(4);
    u.row.check_in_executable_name = rows.column_bool(5);
    index.emplace(u.id, out.size());
    out.push_back(std::move(u));
  }
  if (out.empty()) return out;
  auto cats = db.prepare(
      "SELECT category_keywords.keyword_id, categories.name FROM category_keywords INNER JOIN categories ON "
      "categories.id = category_keywords.category_id WHERE category_keywords.keyword_id BETWEEN ?1 AND ?2 "
      "ORDER BY category_keywords.rowid;");
  cats.bind_all(out.front().id, out.back().id);
  while (cats.step()) {
    if (auto it = index.find(cats.column_int64(0)); it != index.end())
      out[it->second].row.categories.push_back(cats.column_text(1));
  }
  return out;
}

}  // namespace

PassOutcome keywords_pass(const shell::AppHandle& app, HttpClient& http, const std::string& base_url) {
  auto& state = app.state<AppState>();
  PassOutcome outcome;

  // Download and decode with no lock held; the status is not looked at.
  Catalogue catalogue;
  bool large = false;
  {
    HttpResponse answer = http.get(base_url + "/keywords.json", kMaxCatalogueBytes);
    large = answer.body.size() >= kLargeCatalogueBytes;
    catalogue = decode_catalogue(answer.body);
  }

  std::vector<const Entry*> entries;
  {
    auto keyword_map = state.keyword_map.read();
    entries = candidates(catalogue, *keyword_map, outcome);
  }
  if (!entries.empty()) {
    auto db = state.db.lock();
    outcome.keywords_added = add_candidates(*db, entries, outcome);
  }
  entries = {};
  catalogue = {};

  std::vector<Unsubmitted> unsubmitted;
  {
    auto db = state.db.lock();
    unsubmitted = read_unsubmitted(*db);
  }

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

  if (outcome.keywords_added > 0) matcher::generate_matcher(app.state<AppState>());
  if (large) release_free_memory();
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
  std::ostream& log = options.log ? *options.log : std::cerr;
  RepeatingFailureLog skips(log);
  const std::string base_url = options.base_url.empty() ? web_service_base_url(app.outside()) : options.base_url;
  int failures = 0;
  // One client serves the passes while they succeed, so a pass a second reuses its connection
  // instead of opening (and for https, negotiating) a new one each time; a failed pass drops it and
  // the next starts with a fresh client.
  std::unique_ptr<HttpClient> http;
  // The pause that opens the next pass: 1 s, after a failure with the back-off added, slept as one.
  milliseconds pause = 1000ms;
  while (!options.keep_running || options.keep_running()) {
    sleep(pause);
    pause = 1000ms;
    std::string error;
    try {
      if (!http) http = options.http->make();
      PassOutcome out = keywords_pass(app, *http, base_url);
      for (const auto& [reason, skipped] : out.skipped) {
        skips.report(reason, "Keyword sync: skipped " + std::to_string(skipped.count) +
                                 " catalogue keyword(s), first \"" + skipped.first_keyword +
                                 "\": " + log_prefix(reason, kLoggedErrorBytes));
      }
      if (out.submission_refused) error = "the keyword submission was not accepted";
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (error.empty()) {
      failures = 0;
      continue;
    }
    http.reset();
    // Consecutive failures are logged at the back-off's pace, one line per attempt.
    ++failures;
    auto wait = sync_backoff(failures);
    log << "Keyword sync failed: " << log_prefix(error, kLoggedErrorBytes) << "; retrying in "
        << duration_cast<seconds>(wait).count() << " s" << std::endl;
    pause += wait;
  }
}

void run_keywords_collection(shell::AppHandle app) { init_keywords_collection(app); }

}  // namespace ostrel::data_collection
