/*
 * Fills a database that already holds keywords with a generated year of window spans. The enabled,
 * checkable keywords and their category links are read first, and filler text pools are stripped
 * of any keyword so that plain rows match none. Every trigger is then given a kind (plain,
 * keyword-linked, linked and focused, or uncategorized), the kinds are shuffled, and the days are
 * walked writing back-to-back spans with their link and mark rows. Seconds per keyword and per
 * category per local day are summed in memory along the way and upserted as daily reports at the
 * end, all inside one transaction.
 */
#include "gen/year_of_data.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "base/local_time.hpp"

namespace ostrel::bench {
namespace {

using local_time::Instant;

// One keyword as read back: its id, its text, the places it is checked in, its productivity
// (absent when the column is NULL) and the ids of its existing categories.
struct SeedKeyword {
  int64_t id = 0;
  std::string text;
  bool in_title = false, in_url = false, in_executable = false;
  std::optional<bool> productive;
  std::vector<int64_t> categories;
};

// Lowers ASCII letters only, so non-ASCII letters keep their case in every comparison made with
// it.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The enabled keywords by id, each with the categories it is linked to that exist (links to a
// missing category count nowhere), in one pass over a join.
std::vector<SeedKeyword> read_keywords(sqlite::Connection& conn) {
  std::vector<SeedKeyword> out;
  // Ordered by keyword id, so all join rows of one keyword arrive together; a keyword with no
  // usable link yields a single row whose category id is NULL.
  auto st = conn.prepare(
      "SELECT k.id, k.keyword, k.check_in_title, k.check_in_url, k.check_in_executable_name, k.is_productive, c.id "
      "FROM keywords AS k LEFT JOIN category_keywords AS l ON l.keyword_id = k.id "
      "LEFT JOIN categories AS c ON c.id = l.category_id WHERE k.is_disabled = 0 ORDER BY k.id, c.id");
  while (st.step()) {
    const int64_t id = st.column_int64(0);
    // A new id starts a new entry; further rows with the same id only add a category.
    if (out.empty() || out.back().id != id) {
      SeedKeyword k;
      k.id = id;
      k.text = st.column_text(1);
      k.in_title = st.column_bool(2);
      k.in_url = st.column_bool(3);
      k.in_executable = st.column_bool(4);
      k.productive = st.column_optional_bool(5);
      out.push_back(std::move(k));
    }
    if (!st.column_is_null(6)) out.back().categories.push_back(st.column_int64(6));
  }
  // Drops keywords with no text or no checked place: keyword_row needs at least one place to put
  // the text, and an empty text occurs in every filler.
  std::erase_if(out,
                [](const SeedKeyword& k) { return k.text.empty() || !(k.in_title || k.in_url || k.in_executable); });
  return out;
}

// Filler texts, kept only when no keyword occurs in them, so uncategorized triggers stay so.
std::vector<std::string> keyword_free(std::vector<std::string> pool, const std::vector<SeedKeyword>& keywords) {
  std::vector<std::string> lowered;
  for (const auto& k : keywords) lowered.push_back(lower(k.text));
  // A filler is dropped when any keyword occurs in it as a substring, ignoring ASCII case; for
  // example, a keyword "port" would remove "report".
  std::erase_if(pool, [&](const std::string& s) {
    std::string l = lower(s);
    return std::any_of(lowered.begin(), lowered.end(),
                       [&](const std::string& k) { return l.find(k) != std::string::npos; });
  });
  // With an empty pool, pick would take a remainder by zero, so generation stops here instead.
  if (pool.empty()) throw std::invalid_argument("every filler text contains a keyword");
  return pool;
}

const std::vector<std::string> kWords = {
    "quarterly", "budget",    "review",   "draft",    "invoice",     "meeting",    "agenda",    "minutes",
    "roadmap",   "summary",   "report",   "weekly",   "planning",    "holiday",    "travel",    "receipt",
    "contract",  "proposal",  "feedback", "survey",   "garden",      "recipe",     "weather",   "tickets",
    "flight",    "hotel",     "booking",  "schedule", "lecture",     "thesis",     "chapter",   "outline",
    "backlog",   "release",   "hotfix",   "incident", "postmortem",  "onboarding", "payroll",   "expenses",
    "archive",   "folder",    "download", "upload",   "settings",    "profile",    "account",   "dashboard",
    "overview",  "analysis",  "forecast", "estimate", "timeline",    "milestone",  "interview", "candidate",
    "offer",     "family",    "birthday", "party",    "dinner",      "groceries",  "shopping",  "apartment",
    "lease",     "insurance", "doctor",   "dentist",  "appointment", "library",    "museum",    "concert",
    "football",  "marathon",  "training"};
const std::vector<std::string> kApps = {
    "Firefox",          "Files",    "Konsole",   "Thunderbird",    "LibreOffice Writer",
    "LibreOffice Calc", "Evince",   "Gedit",     "Nautilus",       "Kate",
    "Okular",           "Shotwell", "Rhythmbox", "Totem",          "Inkscape",
    "Gnumeric",         "Calendar", "Clock",     "Weather",        "Maps",
    "Contacts",         "Software", "Disks",     "System Monitor", "Archive Manager"};
const std::vector<std::string> kBrowsers = {"Firefox", "Epiphany", "Falkon", "Midori", "Qutebrowser"};
const std::vector<std::string> kDomains = {
    "intranet.example.org", "wiki.example.net",   "shop.example.com",    "bank.example.org",    "mail.example.net",
    "forum.example.com",    "travel.example.org", "weather.example.net", "maps.example.com",    "recipes.example.org",
    "tickets.example.net",  "school.example.edu", "city.example.gov",    "library.example.org", "jobs.example.com"};

class Texts {
 public:
  // The pools are filtered once, here; rng_ is declared first and so is seeded before them.
  Texts(const std::vector<SeedKeyword>& keywords, uint64_t seed)
      : rng_(seed),
        words_(keyword_free(kWords, keywords)),
        apps_(keyword_free(kApps, keywords)),
        browsers_(keyword_free(kBrowsers, keywords)),
        domains_(keyword_free(kDomains, keywords)) {}

  std::mt19937_64& rng() { return rng_; }
  // All randomness of the year, the shuffle included, comes from this one generator, so the same
  // seed and keywords give the same rows.
  size_t pick(size_t n) { return static_cast<size_t>(rng_() % n); }
  const std::string& word() { return words_[pick(words_.size())]; }

  std::string title() {
    std::string t = word();
    t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    // Two to five words with the first capitalised; a quarter of titles also get a number from 1
    // to 40 in parentheses.
    int n = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < n; ++i) t += " " + word();
    if (pick(4) == 0) t += " (" + std::to_string(1 + pick(40)) + ")";
    return t;
  }
  std::string url(const std::string& host) {
    std::string u = "https://" + host + "/" + word();
    // Half the URLs get two more path parts and a third get a query string; both can apply to the
    // same URL.
    if (pick(2)) u += "/" + word() + "/" + std::to_string(pick(100000));
    if (pick(3) == 0) u += "?q=" + word() + "&page=" + std::to_string(1 + pick(9));
    return u;
  }
  std::string domain() { return domains_[pick(domains_.size())]; }
  std::string app() { return apps_[pick(apps_.size())]; }
  std::string browser() { return browsers_[pick(browsers_.size())]; }
  static std::string bundle_of(const std::string& app) {
    // Keeps only letters and digits, lowered, so "LibreOffice Writer" gives
    // "org.example.libreofficewriter".
    std::string id = "org.example.";
    for (char c : app)
      if (std::isalnum(static_cast<unsigned char>(c)))
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
  }
  // The keyword as a window would show it: mostly as written, sometimes in another letter case.
  std::string shown(const std::string& keyword) {
    // One in six is shown in upper case, one in six in lower case, and the rest as written.
    switch (pick(6)) {
      case 0: {
        std::string s = keyword;
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
      }
      case 1: return lower(keyword);
      default: return keyword;
    }
  }

 private:
  std::mt19937_64 rng_;
  std::vector<std::string> words_, apps_, browsers_, domains_;
};

struct Row {
  // Each field is optional; a row without a URL stands for a non-browser window.
  std::optional<std::string> title, url, bundle, executable;
};

Row plain_row(Texts& t) {
  Row r;
  // Four in ten rows are browser windows with a URL on a filler domain; the rest are apps with no
  // URL.
  if (t.pick(10) < 4) {
    std::string b = t.browser();
    r.url = t.url(t.domain());
    r.title = t.title() + " - " + b;
    r.executable = b;
    r.bundle = Texts::bundle_of(b);
  } else {
    std::string a = t.app();
    r.title = t.title() + " - " + a;
    r.executable = a;
    r.bundle = Texts::bundle_of(a);
  }
  return r;
}

// Texts that carry `k` in one of the places it is checked in.
Row keyword_row(Texts& t, const SeedKeyword& k) {
  // A name with a blank makes no host name; such keywords go to their other places.
  const bool host_like = k.text.find(' ') == std::string::npos;
  std::vector<int> places;
  if (k.in_title) places.push_back(0);
  // A URL place is kept for a name with a blank only when it is the keyword's sole place, so
  // places is never empty for a keyword that read_keywords kept.
  if (k.in_url && (host_like || places.empty())) places.push_back(1);
  if (k.in_executable) places.push_back(2);
  int place = places[t.pick(places.size())];
  // Starts from a plain row, so executable and bundle are always set; place 0 relies on this when
  // it dereferences the executable.
  Row r = plain_row(t);
  if (place == 0) {
    r.title = t.title() + " - " + t.shown(k.text) + " - " + *r.executable;
  } else if (place == 1) {
    std::string b = t.browser();
    r.url = t.url(lower(k.text));
    r.title = t.title() + " - " + b;
    r.executable = b;
    r.bundle = Texts::bundle_of(b);
  } else {
    r.executable = k.text;
    r.bundle = Texts::bundle_of(k.text);
    r.title = t.title() + " - " + k.text;
    // The keyword is now the executable, so the row is not a browser and drops its URL.
    r.url.reset();
  }
  return r;
}

// The local instant of `day` (YYYY-MM-DD) plus `day_offset` days at the given local time.
Instant local_instant(const std::string& day, int day_offset, int seconds_of_day) {
  // The date is read in the process's local time zone; mktime normalises an overflowing day, so
  // 2025-01-01 with offset 40 becomes 10 February.
  std::tm tm{};
  if (std::sscanf(day.c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3)
    throw std::invalid_argument("first_day is not YYYY-MM-DD: " + day);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_mday += day_offset;
  tm.tm_hour = seconds_of_day / 3600;
  tm.tm_min = seconds_of_day % 3600 / 60;
  tm.tm_sec = seconds_of_day % 60;
  // A value of -1 lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // Only whole seconds are kept; callers add any sub-second offset themselves.
  return Instant(std::chrono::seconds(t));
}

// Day totals keyed by (id, date).
class Totals {
 public:
  // Dates are interned to small indices, so each sum key is an (id, index) pair rather than
  // holding a string.
  void add(int64_t id, const std::vector<local_time::DayEntry>& days) {
    for (const auto& d : days) {
      auto [it, fresh] = date_index_.try_emplace(d.date, dates_.size());
      if (fresh) dates_.push_back(d.date);
      sums_[{id, it->second}] += d.seconds;
    }
  }
  // Runs one upsert per (id, date) with its summed seconds, in hash-map order.
  void write(sqlite::Statement& upsert) {
    for (const auto& [key, seconds] : sums_) {
      upsert.bind(1, key.first).bind(2, seconds).bind(3, dates_[key.second]);
      upsert.run();
      upsert.reset();
    }
  }

 private:
  struct KeyHash {
    size_t operator()(const std::pair<int64_t, size_t>& k) const noexcept {
      // Mixes the id and the date index into one value; a collision only costs extra comparisons
      // in the map.
      return std::hash<int64_t>()(k.first * 1'000'003 + static_cast<int64_t>(k.second));
    }
  };
  std::unordered_map<std::string, size_t> date_index_;
  std::vector<std::string> dates_;
  std::unordered_map<std::pair<int64_t, size_t>, int64_t, KeyHash> sums_;
};

// Focused rows are also keyword-linked; Uncategorized rows get no keyword link.
enum Kind : uint8_t { Plain, Linked, Focused, Uncategorized };

}  // namespace

void generate_year_of_data(sqlite::Connection& conn, const YearOfDataOptions& o) {
  // Focus marks must be a subset of keyword links, and links plus uncategorized must fit within
  // the triggers, or the kinds assigned below would overrun the vector.
  if (o.triggers < 0 || o.keyword_links < 0 || o.focus_marks < 0 || o.uncategorized < 0 || o.days < 1 ||
      o.keyword_links + o.uncategorized > o.triggers || o.focus_marks > o.keyword_links)
    throw std::invalid_argument("year of data: counts do not fit together");
  auto keywords = read_keywords(conn);
  std::vector<const SeedKeyword*> productive;
  for (const auto& k : keywords)
    if (k.productive == true) productive.push_back(&k);
  // Focused rows draw only from keywords marked productive, so at least one such keyword is needed
  // when any marks are asked for.
  if (keywords.empty() || (o.focus_marks > 0 && productive.empty()))
    throw std::invalid_argument("year of data: the database has no usable keywords");

  Texts texts(keywords, o.seed);
  auto& rng = texts.rng();
  // With 1,000,000 triggers, 800,000 links, 100,000 marks and 200,000 uncategorized, this holds
  // 100,000 Focused, 700,000 Linked, 200,000 Uncategorized and no Plain; the shuffle then spreads
  // them over the year.
  std::vector<uint8_t> kinds(static_cast<size_t>(o.triggers), Plain);
  size_t at = 0;
  for (int64_t i = 0; i < o.focus_marks; ++i) kinds[at++] = Focused;
  for (int64_t i = o.focus_marks; i < o.keyword_links; ++i) kinds[at++] = Linked;
  for (int64_t i = 0; i < o.uncategorized; ++i) kinds[at++] = Uncategorized;
  std::shuffle(kinds.begin(), kinds.end(), rng);

  sqlite::Transaction tx(conn);
  int64_t next_id = 1;
  {
    // New ids follow any existing triggers and are set explicitly, so the link and mark rows can
    // use them without asking for the last row id.
    auto st = conn.prepare("SELECT COALESCE(MAX(id), 0) + 1 FROM triggers");
    st.step();
    next_id = st.column_int64(0);
  }
  auto insert_trigger = conn.prepare(
      "INSERT INTO triggers(id, title, url, bundle_identifier, executable_name, date_from, date_to) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  auto insert_link = conn.prepare("INSERT INTO trigger_keywords(trigger_id, keyword_id) VALUES (?1, ?2)");
  auto insert_focus = conn.prepare("INSERT OR IGNORE INTO focused_triggers(trigger_id) VALUES (?1)");
  auto insert_uncategorized = conn.prepare("INSERT INTO uncategorized_triggers(trigger_id) VALUES (?1)");

  Totals keyword_totals, category_totals;
  // For example, 1,000,000 triggers over 365 days gives 2,739 per day with 265 left over, and each
  // of the first 265 days takes one extra.
  int64_t per_day = o.triggers / o.days, extra = o.triggers % o.days;
  size_t index = 0;
  for (int day = 0; day < o.days; ++day) {
    // Every 20th day has a late session that runs past local midnight.
    int start = day % 20 == 7 ? 15 * 3600 : 8 * 3600 + static_cast<int>(texts.pick(3600));
    Instant t = local_instant(o.first_day, day, start) + std::chrono::milliseconds(texts.pick(1000));
    int64_t n = per_day + (day < extra ? 1 : 0);
    for (int64_t i = 0; i < n; ++i, ++index) {
      Instant from = t;
      // Each span lasts 1 to 25 s, and the next one starts where it ends, so a day's spans leave
      // no gaps.
      Instant to = from + std::chrono::milliseconds(1000 + texts.pick(24000));
      t = to;
      Kind kind = static_cast<Kind>(kinds[index]);
      const SeedKeyword* k = nullptr;
      if (kind == Focused) k = productive[texts.pick(productive.size())];
      else if (kind == Linked) k = &keywords[texts.pick(keywords.size())];
      Row row = k ? keyword_row(texts, *k) : plain_row(texts);

      int64_t id = next_id++;
      insert_trigger.bind(1, id).bind(2, row.title).bind(3, row.url).bind(4, row.bundle).bind(5, row.executable);
      insert_trigger.bind(6, local_time::format_stored_instant(from)).bind(7, local_time::format_stored_instant(to));
      insert_trigger.run();
      insert_trigger.reset();

      // A span that crosses local midnight is split, so its seconds count on both days.
      auto days = local_time::split_days(local_time::to_local(from), local_time::to_local(to));
      if (k) {
        insert_link.bind(1, id).bind(2, k->id);
        insert_link.run();
        insert_link.reset();
        keyword_totals.add(k->id, days);
        // Each category of the keyword gets the full time of the span.
        for (int64_t c : k->categories) category_totals.add(c, days);
      }
      if (kind == Focused) {
        insert_focus.bind(1, id);
        insert_focus.run();
        insert_focus.reset();
        // Category id 1 collects focused time, in addition to the keyword's own categories.
        category_totals.add(1, days);
      }
      if (kind == Uncategorized) {
        insert_uncategorized.bind(1, id);
        insert_uncategorized.run();
        insert_uncategorized.reset();
        // Category id 0 collects uncategorized time.
        category_totals.add(0, days);
      }
    }
  }
  // On conflict the seconds are added, so reports already in the file are added to rather than
  // replaced.
  auto keyword_upsert = conn.prepare(
      "INSERT INTO daily_keyword_reports(keyword_id, seconds, date_created) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (keyword_id, date_created) DO UPDATE SET seconds = seconds + ?2");
  auto category_upsert = conn.prepare(
      "INSERT INTO daily_category_reports(category_id, seconds, date_created) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (category_id, date_created) DO UPDATE SET seconds = seconds + ?2");
  keyword_totals.write(keyword_upsert);
  category_totals.write(category_upsert);
  // Nothing written for the year is committed before this line.
  tx.commit();
}

}  // namespace ostrel::bench
