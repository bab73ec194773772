#include "matcher/match_past_triggers.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "commands/command_error.hpp"
#include "main/app_state.hpp"
#include "matcher/matcher.hpp"

namespace ostrel::matcher {

namespace {

using local_time::Instant;

// Triggers matched per taking of the read locks and per message.
constexpr size_t kBatch = 512;

size_t processors_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<size_t>(CPU_COUNT(&set));
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<size_t>(online) : 1;
}

// "YYYY-MM-DD" to YYYYMMDD and back.
int32_t pack_day(const std::string& date) {
  int32_t v = 0;
  for (char c : date)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}
std::string unpack_day(int32_t day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day / 10000, day / 100 % 100, day % 100);
  return buf;
}

void add_days(DayTotals& totals, int64_t id, const std::vector<local_time::DayEntry>& days) {
  for (const auto& d : days) totals[DayKey{id, pack_day(d.date)}] += d.seconds;
}

void merge(DayTotals& into, const DayTotals& from) {
  for (const auto& [key, seconds] : from) into[key] += seconds;
}

Instant read_instant(sqlite::Statement& st, int col, int64_t id, const char* name) {
  std::string text = st.column_text(col);
  auto instant = local_time::parse_stored_instant(text);
  if (!instant)
    throw commands::CommandError("trigger " + std::to_string(id) + " has an unreadable " + name + ": \"" + text + "\"");
  return *instant;
}

// Joins the page's workers however the collection ends; an early end closes the channel first so
// that the workers stop at their next batch.
class WorkerGroup {
 public:
  explicit WorkerGroup(std::shared_ptr<PageChannel> channel) : channel_(std::move(channel)) {}
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  ~WorkerGroup() {
    channel_->closed.store(true);
    for (auto& t : threads_) t.join();
  }
  void start(const shell::AppHandle& app, std::vector<TriggerRow> chunk) {
    threads_.emplace_back(match_trigger_batch, app, channel_, std::move(chunk));
  }
  size_t size() const { return threads_.size(); }

 private:
  std::shared_ptr<PageChannel> channel_;
  std::vector<std::thread> threads_;
};

void run(const shell::AppHandle& app, const RematchOptions& options) {
  auto& state = app.state<AppState>();
  auto db = state.db.lock();
  sqlite::Connection& conn = *db;

  // One transaction for the reset and every write: a failure or a kill leaves the previous links
  // and totals, never half of the new ones.
  sqlite::Transaction tx(conn, "BEGIN IMMEDIATE");
  conn.execute_batch(
      "DELETE FROM trigger_keywords; DELETE FROM daily_category_reports; DELETE FROM daily_keyword_reports; "
      "DELETE FROM uncategorized_triggers;");

  int64_t n = 0;
  {
    auto count = conn.prepare("SELECT COUNT(id) FROM triggers;");
    if (count.step()) n = count.column_int64(0);
  }
  const size_t workers = options.workers > 0 ? options.workers : processors_available();
  const int64_t page_size = std::max<int64_t>(n / static_cast<int64_t>(workers), std::max<int64_t>(options.min_page_size, 1));

  // Ordered by id: the paging goes on from the last id of the page before.
  auto page = conn.prepare(
      "SELECT t.id, t.url, t.title, t.executable_name, t.bundle_identifier, t.date_from, t.date_to, "
      "f.trigger_id IS NOT NULL FROM triggers AS t LEFT JOIN focused_triggers AS f ON f.trigger_id = t.id "
      "WHERE t.id > ?1 ORDER BY t.id LIMIT ?2;");
  auto link = conn.prepare("INSERT OR IGNORE INTO trigger_keywords(trigger_id, keyword_id) VALUES(?1, ?2);");
  auto uncategorized = conn.prepare("INSERT OR IGNORE INTO uncategorized_triggers(trigger_id) VALUES(?1);");

  DayTotalSet totals;
  int64_t last_id = -1;
  for (;;) {
    std::vector<TriggerRow> rows;
    rows.reserve(static_cast<size_t>(std::min(page_size, std::max<int64_t>(n, 1))));
    page.reset();
    page.bind(1, last_id).bind(2, page_size);
    while (page.step()) {
      TriggerRow r;
      r.id = page.column_int64(0);
      r.url = page.column_optional_text(1);
      r.title = page.column_optional_text(2);
      r.executable_name = page.column_optional_text(3);
      r.bundle_identifier = page.column_optional_text(4);
      r.date_from = read_instant(page, 5, r.id, "date_from");
      r.date_to = read_instant(page, 6, r.id, "date_to");
      r.focused = page.column_bool(7);
      rows.push_back(std::move(r));
    }
    if (rows.empty()) break;
    last_id = rows.back().id;

    // Contiguous chunks whose sizes differ by at most one.
    auto channel = std::make_shared<PageChannel>();
    WorkerGroup group(channel);
    const size_t chunks = std::min(workers, rows.size());
    const size_t base = rows.size() / chunks, extra = rows.size() % chunks;
    auto it = std::make_move_iterator(rows.begin());
    for (size_t i = 0; i < chunks; ++i) {
      size_t len = base + (i < extra ? 1 : 0);
      group.start(app, std::vector<TriggerRow>(it, it + static_cast<std::ptrdiff_t>(len)));
      it += static_cast<std::ptrdiff_t>(len);
    }
    rows = {};

    std::optional<std::string> error;
    for (size_t done = 0; done < group.size();) {
      WorkerMessage msg = channel->messages.receive();
      for (const auto& r : msg.results) {
        if (r.keyword_id) {
          link.reset();
          link.bind(1, r.trigger_id).bind(2, *r.keyword_id);
          link.run();
        } else {
          uncategorized.reset();
          uncategorized.bind(1, r.trigger_id);
          uncategorized.run();
        }
      }
      if (msg.error && !error) error = msg.error;
      if (msg.done) {
        merge(totals.keywords, msg.totals.keywords);
        merge(totals.categories, msg.totals.categories);
        ++done;
      }
    }
    if (error) throw commands::CommandError(*error);
  }

  auto keyword_total = conn.prepare(
      "INSERT INTO daily_keyword_reports(keyword_id, seconds, date_created) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (keyword_id, date_created) DO UPDATE SET seconds = seconds + ?2;");
  auto category_total = conn.prepare(
      "INSERT INTO daily_category_reports(category_id, seconds, date_created) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (category_id, date_created) DO UPDATE SET seconds = seconds + ?2;");
  auto write = [](sqlite::Statement& st, const DayTotals& t) {
    for (const auto& [key, seconds] : t) {
      st.reset();
      st.bind(1, key.id).bind(2, seconds).bind(3, unpack_day(key.day));
      st.run();
    }
  };
  write(keyword_total, totals.keywords);
  write(category_total, totals.categories);
  tx.commit();
  app.emit("newWindowData");
}

}  // namespace

std::vector<local_time::DayEntry> trigger_days(Instant from, Instant to) {
  if (to < from) return {};
  using std::chrono::floor;
  using std::chrono::seconds;
  int64_t secs = (floor<seconds>(to) - floor<seconds>(from)).count();
  return local_time::split_days(local_time::to_local(from), local_time::to_local(to), secs);
}

void match_trigger_batch(shell::AppHandle app, std::shared_ptr<PageChannel> channel, std::vector<TriggerRow> chunk) {
  WorkerMessage last;
  last.done = true;
  try {
    auto& state = app.state<AppState>();
    for (size_t begin = 0; begin < chunk.size(); begin += kBatch) {
      if (channel->closed.load(std::memory_order_relaxed)) break;
      const size_t end = std::min(chunk.size(), begin + kBatch);
      WorkerMessage msg;
      msg.results.reserve(end - begin);
      {
        // The command holds the database lock, so no rebuild can take a write lock meanwhile.
        auto url = state.url_matcher.read();
        auto title = state.title_matcher.read();
        auto executable = state.executable_name_matcher.read();
        auto map = state.keyword_map.read();
        for (size_t i = begin; i < end; ++i) {
          const TriggerRow& row = chunk[i];
          const MatchInput inputs[] = {{&row.url, &*url},
                                       {&row.title, &*title},
                                       {&row.executable_name, &*executable},
                                       {&row.bundle_identifier, &*executable}};
          KeywordMatch match = match_keywords(inputs, *map);
          auto days = trigger_days(row.date_from, row.date_to);
          RematchResult result{row.id, std::nullopt};
          if (!match.keyword_ids.empty()) {
            result.keyword_id = match.keyword_ids.front();
            add_days(last.totals.keywords, *result.keyword_id, days);
            for (int64_t c : match.category_ids) add_days(last.totals.categories, c, days);
          } else {
            add_days(last.totals.categories, 0, days);
          }
          if (row.focused) add_days(last.totals.categories, 1, days);
          msg.results.push_back(result);
        }
      }
      channel->messages.send(std::move(msg));
    }
  } catch (const std::exception& e) {
    last.error = e.what();
  } catch (...) {
    last.error = "re-matching worker failed";
  }
  channel->messages.send(std::move(last));
}

nlohmann::ordered_json match_past_triggers(const shell::AppHandle& app) { return match_past_triggers(app, {}); }

nlohmann::ordered_json match_past_triggers(const shell::AppHandle& app, const RematchOptions& options) {
  try {
    run(app, options);
  } catch (const commands::CommandError&) {
    throw;
  } catch (const sqlite::Error& e) {
    throw commands::CommandError::from_database(e);
  } catch (const std::exception& e) {
    throw commands::CommandError::from_general(e);
  }
  return nullptr;
}

}  // namespace ostrel::matcher
