#include "matcher/match_past_triggers.hpp"

#include <nlohmann/json.hpp>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "db_types/day_totals.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"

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

// The column's text as SQLite holds it, valid until the next step.
std::string_view column_view(sqlite::Statement& st, int col) {
  const unsigned char* p = sqlite3_column_text(st.get(), col);
  int n = sqlite3_column_bytes(st.get(), col);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string_view();
}

Instant read_instant(sqlite::Statement& st, int col, int64_t id, const char* name) {
  const std::string_view text = column_view(st, col);
  auto instant = local_time::parse_stored_instant(text);
  if (!instant)
    throw RematchError("trigger " + std::to_string(id) + " has an unreadable " + name + ": \"" + std::string(text) +
                       "\"");
  return *instant;
}

// The run rewrites most pages of the link table and its indexes in one transaction; with the
// default cache of a few MB those pages would be spilled and read back many times.
constexpr int64_t kRunCacheKiB = 32 * 1024;

// Sets the page cache size for a scope and restores the previous one.
class CacheSize {
 public:
  CacheSize(sqlite::Connection& conn, int64_t kib) : conn_(conn) {
    auto st = conn.prepare("PRAGMA cache_size;");
    previous_ = st.step() ? st.column_int64(0) : -2000;
    conn.execute_batch("PRAGMA cache_size = " + std::to_string(-kib) + ";");
  }
  CacheSize(const CacheSize&) = delete;
  CacheSize& operator=(const CacheSize&) = delete;
  ~CacheSize() {
    try {
      conn_.execute_batch("PRAGMA cache_size = " + std::to_string(previous_) + ";");
    } catch (const sqlite::Error&) {
      // Only the cache size stays larger; nothing else depends on it.
    }
  }

 private:
  sqlite::Connection& conn_;
  int64_t previous_ = -2000;
};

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
  void start(AppState& state, TriggerChunk chunk) {
    threads_.emplace_back(match_trigger_batch, std::ref(state), channel_, std::move(chunk));
  }
  size_t size() const { return threads_.size(); }

 private:
  std::shared_ptr<PageChannel> channel_;
  std::vector<std::thread> threads_;
};

// Empties what a run rebuilds: the keyword links, the uncategorized list and every day total.
void clear_rebuilt_tables(sqlite::Connection& conn) {
  conn.execute_batch(
      "DELETE FROM trigger_keywords; DELETE FROM daily_category_reports; DELETE FROM daily_keyword_reports; "
      "DELETE FROM uncategorized_triggers;");
}

int64_t count_triggers(sqlite::Connection& conn) {
  auto count = conn.prepare("SELECT COUNT(id) FROM triggers;");
  return count.step() ? count.column_int64(0) : 0;
}

// Ordered by id: the paging goes on from the last id of the page before. focused_triggers'
// column has no declared type, so a join on it cannot use its index; the IN list is built once.
constexpr const char* kPageQuery =
    "SELECT t.id, t.url, t.title, t.executable_name, t.bundle_identifier, t.date_from, t.date_to, "
    "t.id IN (SELECT trigger_id FROM focused_triggers) FROM triggers AS t WHERE t.id > ?1 ORDER BY t.id LIMIT ?2;";

// How one page's rows go to its workers: `chunks` contiguous chunks whose sizes differ by at most
// one, the first `extra` of them one row longer.
struct ChunkPlan {
  size_t chunks = 1, base = 1, extra = 0;
  static ChunkPlan of(int64_t expected_rows, size_t workers) {
    const size_t rows = static_cast<size_t>(std::max<int64_t>(1, expected_rows));
    const size_t chunks = std::min(workers, rows);
    return ChunkPlan{chunks, rows / chunks, rows % chunks};
  }
  size_t size_of(size_t chunk) const { return base + (chunk < extra ? 1 : 0); }
};

// The page query's current row, its texts appended to `chunk`.
TriggerRow read_trigger_row(sqlite::Statement& page, TriggerChunk& chunk) {
  TriggerRow r;
  r.id = page.column_int64(0);
  for (int field = 0; field < 4; ++field) {
    std::optional<std::string_view> value;
    if (!page.column_is_null(1 + field)) value = column_view(page, 1 + field);
    chunk.set_text(r, static_cast<TriggerChunk::Field>(field), value);
  }
  r.date_from = read_instant(page, 5, r.id, "date_from");
  r.date_to = read_instant(page, 6, r.id, "date_to");
  r.focused = page.column_bool(7);
  return r;
}

// Room for a chunk's rows and texts. The texts of a chunk are reserved at the length per row of the
// chunks read before (a guess for the first), so that a chunk's buffer grows seldom: copying tens
// of megabytes on each doubling took a large share of the reading.
struct ChunkSizer {
  size_t rows_read = 0, text_read = 0;
  static constexpr size_t kFirstGuess = 128;  // bytes of text per trigger

  TriggerChunk make(size_t rows) const {
    TriggerChunk chunk;
    chunk.rows.reserve(rows);
    const size_t per_row = rows_read > 0 ? text_read / rows_read + 1 : kFirstGuess;
    chunk.text.reserve(rows * per_row + rows * per_row / 8);
    return chunk;
  }
  void add(const TriggerChunk& chunk) {
    rows_read += chunk.rows.size();
    text_read += chunk.text.size();
  }
};

// Reads the page after `last_id` (moving it on) and hands its rows to the workers of `group`: each
// chunk's worker starts as soon as the chunk is full, while the next one is read. Returns the
// number of rows read.
size_t read_page(AppState& state, sqlite::Statement& page, int64_t& last_id, int64_t page_size, const ChunkPlan& plan,
                 ChunkSizer& sizer, WorkerGroup& group, const std::atomic<bool>& stop) {
  TriggerChunk chunk = sizer.make(plan.size_of(group.size()));
  size_t in_page = 0;
  page.reset();
  page.bind(1, last_id).bind(2, page_size);
  while (!stop.load(std::memory_order_relaxed) && page.step()) {
    TriggerRow r = read_trigger_row(page, chunk);
    last_id = r.id;
    chunk.rows.push_back(r);
    ++in_page;
    if (chunk.rows.size() >= plan.size_of(group.size()) && group.size() + 1 < plan.chunks) {
      sizer.add(chunk);
      group.start(state, std::move(chunk));
      chunk = sizer.make(plan.size_of(group.size()));
    }
  }
  sizer.add(chunk);
  if (!chunk.rows.empty()) group.start(state, std::move(chunk));
  return in_page;
}

// One page as read: its channel, its workers (started as its chunks filled) and its number of
// rows, 0 once the pages are over.
struct ReadPage {
  std::shared_ptr<PageChannel> channel = std::make_shared<PageChannel>();
  std::unique_ptr<WorkerGroup> group = std::make_unique<WorkerGroup>(channel);
  size_t rows = 0;
};

// The pages in id order. A database in a file is read on a thread of the reader's own, through a
// connection of its own in one read transaction, one page ahead of the one being written: writing
// a page's results on the shared connection then overlaps with reading the next page, where the
// two took turns. The run's transaction changes no trigger, and no other writer can commit while
// it is open, so that read sees the triggers the run started with. One in memory, which only the
// shared connection can read, is read there, page by page, on the caller's thread.
class PageReader {
 public:
  PageReader(AppState& state, sqlite::Connection& shared, int64_t n, int64_t page_size, size_t workers)
      : state_(state), n_(n), page_size_(page_size), workers_(workers) {
    const char* file = sqlite3_db_filename(shared.get(), "main");
    if (file && *file) thread_ = std::thread(&PageReader::read_ahead, this, std::string(file));
    else page_.emplace(shared.prepare(kPageQuery));
  }
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;
  ~PageReader() {
    {
      std::lock_guard lock(mutex_);
      stop_.store(true);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The next page; throws what reading it threw.
  ReadPage next() {
    if (!thread_.joinable()) return read_next(*page_);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || error_; });
    if (ready_.empty()) std::rethrow_exception(error_);
    ReadPage p = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return p;
  }

 private:
  ReadPage read_next(sqlite::Statement& page) {
    ReadPage p;
    const ChunkPlan plan = ChunkPlan::of(std::min(page_size_, n_ - read_), workers_);
    p.rows = read_page(state_, page, last_id_, page_size_, plan, sizer_, *p.group, stop_);
    read_ += static_cast<int64_t>(p.rows);
    return p;
  }

  void read_ahead(const std::string& file) {
    try {
      auto own = sqlite::Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
      sqlite::Transaction snapshot(own);
      auto page = own.prepare(kPageQuery);
      for (bool last = false; !last;) {
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return stop_.load() || ready_.empty(); });
          if (stop_.load()) return;
        }
        ReadPage p = read_next(page);
        last = p.rows == 0;
        {
          std::lock_guard lock(mutex_);
          ready_.push_back(std::move(p));
        }
        changed_.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
      }
      changed_.notify_all();
    }
  }

  AppState& state_;
  const int64_t n_, page_size_;
  const size_t workers_;
  int64_t last_id_ = -1, read_ = 0;
  ChunkSizer sizer_;
  std::optional<sqlite::Statement> page_;  // on the shared connection, when there is no file
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ReadPage> ready_;  // at most one: the reader waits until the page before is taken
  std::exception_ptr error_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Stores each result as a keyword link or an uncategorized mark, and notes the keywords linked.
class ResultWriter {
 public:
  explicit ResultWriter(sqlite::Connection& conn)
      : link_(conn.prepare("INSERT OR IGNORE INTO trigger_keywords(trigger_id, keyword_id) VALUES(?1, ?2);")),
        uncategorized_(conn.prepare("INSERT OR IGNORE INTO uncategorized_triggers(trigger_id) VALUES(?1);")) {}

  void store(const RematchResult& r) {
    if (r.keyword_id) {
      if (linked_.empty() || linked_.back() != *r.keyword_id) linked_.push_back(*r.keyword_id);
      link_.reset();
      link_.bind(1, r.trigger_id).bind(2, *r.keyword_id);
      link_.run();
    } else {
      uncategorized_.reset();
      uncategorized_.bind(1, r.trigger_id);
      uncategorized_.run();
    }
  }

  // Every keyword id stored in a link, each once, in ascending order.
  std::vector<int64_t> linked_keywords() {
    std::sort(linked_.begin(), linked_.end());
    linked_.erase(std::unique(linked_.begin(), linked_.end()), linked_.end());
    return linked_;
  }

 private:
  sqlite::Statement link_;
  sqlite::Statement uncategorized_;
  std::vector<int64_t> linked_;  // keyword ids as they came, runs of one id kept once
};

// Stores what the page's `workers` send until each of them is done, adding their day totals to
// `totals`; then throws the first worker error, if there was one.
void collect_page(PageChannel& channel, size_t workers, ResultWriter& writer, DayTotalSet& totals) {
  std::optional<std::string> error;
  for (size_t done = 0; done < workers;) {
    WorkerMessage msg = channel.messages.receive();
    for (const auto& r : msg.results) writer.store(r);
    if (msg.error && !error) error = msg.error;
    if (msg.done) {
      merge(totals.keywords, msg.totals.keywords);
      merge(totals.categories, msg.totals.categories);
      ++done;
    }
  }
  if (error) throw RematchError(*error);
}

void write_day_totals(sqlite::Connection& conn, const DayTotalSet& totals) {
  auto write = [](sqlite::Statement& st, const DayTotals& t) {
    for (const auto& [key, seconds] : t) {
      st.reset();
      st.bind(1, key.id).bind(2, seconds).bind(3, unpack_day(key.day));
      st.run();
    }
  };
  auto keyword_total = conn.prepare(db_types::kKeywordDayUpsert);
  auto category_total = conn.prepare(db_types::kCategoryDayUpsert);
  write(keyword_total, totals.keywords);
  write(category_total, totals.categories);
}

// What foreign-key enforcement would have refused: a link or a total of a keyword, or a total of a
// category, that is no longer in the database (it was deleted after the matcher was last built).
// The triggers are the ones just read in this transaction, so their ids need no check.
void check_references(sqlite::Connection& conn, std::vector<int64_t> keywords, const DayTotalSet& totals) {
  for (const auto& [key, seconds] : totals.keywords) keywords.push_back(key.id);
  std::vector<int64_t> categories;
  for (const auto& [key, seconds] : totals.categories) categories.push_back(key.id);
  auto check = [&](std::vector<int64_t>& ids, const char* sql) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto st = conn.prepare(sql);
    for (int64_t id : ids) {
      st.reset();
      st.bind(1, id);
      if (!st.step()) throw sqlite::Error(SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed");
    }
  };
  check(keywords, "SELECT 1 FROM keywords WHERE id = ?1;");
  check(categories, "SELECT 1 FROM categories WHERE id = ?1;");
}

void run(AppState& state, EventSink& events, const RematchOptions& options) {
  auto db = state.db.lock();
  sqlite::Connection& conn = *db;

  // One transaction for the reset and every write: a failure or a kill leaves the previous links
  // and totals, never half of the new ones.
  //
  // Foreign-key enforcement is off for the run, and back on after it. With enforcement on, SQLite
  // deletes the rows of a table that refers to another one by one (to keep its count of pending
  // violations) instead of dropping its pages, and looks up the parent rows of every link it inserts:
  // together most of a run's writing. The run checks the references it writes itself (see
  // check_references); it holds the connection's lock throughout, so no other statement runs
  // without the checks.
  sqlite::ForeignKeysOff foreign_keys(conn);
  CacheSize cache(conn, kRunCacheKiB);
  sqlite::Transaction tx(conn, "BEGIN IMMEDIATE");
  clear_rebuilt_tables(conn);

  const int64_t n = count_triggers(conn);
  const size_t workers = options.workers > 0 ? options.workers : processors_available();
  const int64_t page_size = std::max<int64_t>(n / static_cast<int64_t>(workers),
                                              std::max<int64_t>(options.min_page_size, 1));

  ResultWriter writer(conn);
  DayTotalSet totals;
  {
    PageReader reader(state, conn, n, page_size, workers);
    for (ReadPage page = reader.next(); page.rows > 0; page = reader.next())
      collect_page(*page.channel, page.group->size(), writer, totals);
  }
  write_day_totals(conn, totals);
  if (foreign_keys.was_on()) check_references(conn, writer.linked_keywords(), totals);
  tx.commit();
  events.emit("newWindowData", nullptr);
}

}  // namespace

std::vector<local_time::DayEntry> trigger_days(Instant from, Instant to) {
  if (to < from) return {};
  return local_time::split_days(local_time::to_local(from), local_time::to_local(to));
}

void TriggerChunk::set_text(TriggerRow& row, Field field, std::optional<std::string_view> value) {
  if (!value) {
    row.text_len[field] = TriggerRow::kAbsent;
    return;
  }
  if (text.size() + value->size() >= TriggerRow::kAbsent) throw std::length_error("re-matching: chunk texts too long");
  row.text_at[field] = static_cast<uint32_t>(text.size());
  row.text_len[field] = static_cast<uint32_t>(value->size());
  text.append(*value);
}

void match_trigger_batch(AppState& state, std::shared_ptr<PageChannel> channel, TriggerChunk chunk) {
  WorkerMessage last;
  last.done = true;
  try {
    for (size_t begin = 0; begin < chunk.rows.size(); begin += kBatch) {
      if (channel->closed.load(std::memory_order_relaxed)) break;
      const size_t end = std::min(chunk.rows.size(), begin + kBatch);
      WorkerMessage msg;
      msg.results.reserve(end - begin);
      {
        // The command holds the database lock, so no rebuild can take a write lock meanwhile.
        auto url = state.url_matcher.read();
        auto title = state.title_matcher.read();
        auto executable = state.executable_name_matcher.read();
        auto map = state.keyword_map.read();
        for (size_t i = begin; i < end; ++i) {
          const TriggerRow& row = chunk.rows[i];
          const TextInput inputs[] = {{chunk.text_of(row, TriggerChunk::Url), &*url},
                                      {chunk.text_of(row, TriggerChunk::Title), &*title},
                                      {chunk.text_of(row, TriggerChunk::ExecutableName), &*executable},
                                      {chunk.text_of(row, TriggerChunk::BundleIdentifier), &*executable}};
          KeywordMatch match = match_texts(inputs, *map);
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

nlohmann::ordered_json match_past_triggers(AppState& state, EventSink& events) {
  return match_past_triggers_with(state, events, {});
}

nlohmann::ordered_json match_past_triggers_with(AppState& state, EventSink& events, const RematchOptions& options) {
  run(state, events, options);
  return nullptr;
}

}  // namespace ostrel::matcher
