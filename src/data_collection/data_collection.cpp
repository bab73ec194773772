#include "data_collection/data_collection.hpp"

#include <iostream>
#include <thread>

#include "base/memory.hpp"
#include "base/panic.hpp"
#include "base/sqlite.hpp"
#include "data_collection/payloads.hpp"
#include "data_collection/sync_log.hpp"
#include "state/app_state.hpp"

namespace ostrel::data_collection {
namespace {

constexpr const char* kRowsSql =
    "SELECT tk.trigger_id, t.title, c.name FROM trigger_keywords as tk "
    "INNER JOIN triggers as t ON t.id = tk.trigger_id "
    "LEFT JOIN category_keywords as ck ON ck.keyword_id = tk.keyword_id "
    "LEFT JOIN categories as c ON c.id = ck.category_id "
    "WHERE tk.trigger_id > ?1 AND t.title IS NOT NULL ";

void read_rows(sqlite::Statement& q, std::vector<CollectionRow>& rows) {
  while (q.step()) rows.push_back(CollectionRow{q.column_int64(0), q.column_text(1), q.column_optional_text(2)});
}

// The rows after trigger `start_id`, at most kMaxUploadRows of them and never a part of a
// trigger's rows. `more` tells whether rows after the batch may wait.
std::vector<CollectionRow> read_batch(sqlite::Connection& db, int64_t start_id, bool& more) {
  std::vector<CollectionRow> rows;
  auto q = db.prepare(std::string(kRowsSql) + "ORDER BY tk.trigger_id ASC LIMIT ?2;");
  q.bind_all(start_id, static_cast<int64_t>(kMaxUploadRows));
  read_rows(q, rows);
  more = rows.size() == kMaxUploadRows;
  if (!more) return rows;
  // The last trigger's rows may go on past the limit: leave them all to the next batch.
  int64_t last = rows.back().trigger_id;
  while (!rows.empty() && rows.back().trigger_id == last) rows.pop_back();
  if (rows.empty()) {
    // One trigger with more rows than a batch holds: it goes whole.
    auto whole = db.prepare(std::string(kRowsSql) + "AND tk.trigger_id = ?2 ORDER BY tk.trigger_id ASC;");
    whole.bind_all(start_id, last);
    read_rows(whole, rows);
  }
  return rows;
}

}  // namespace

CollectionPass collection_pass(const shell::AppHandle& app, HttpClientFactory& http, const std::string& base_url,
                               local_time::Instant now) {
  auto& state = app.state<AppState>();
  CollectionPass pass;
  if (!state.data_collection_enabled.load()) {
    pass.pause = kIdlePause;
    return pass;
  }

  int64_t start_id = -1;
  {
    auto db = state.db.lock();
    auto booking = db->prepare("SELECT last_row_id, date_time FROM data_collection ORDER BY id DESC LIMIT 1;");
    if (booking.step()) {
      // date_time is the database's CURRENT_TIMESTAMP text, UTC without an offset.
      auto booked = local_time::parse_stored_instant(booking.column_text(1) + "+00:00");
      if (!booked) throw sqlite::Error(0, "invalid booking time " + booking.column_text(1));
      if (local_time::whole_seconds(*booked, now) < kUploadInterval) {
        pass.pause = kIdlePause;
        return pass;
      }
      start_id = booking.column_int64(0);
    }
  }

  // Every waiting row goes out in this pass, batch after batch; each accepted batch is booked at
  // once, so a refusal half-way offers only the rest again.
  for (bool more = true; more;) {
    std::vector<CollectionRow> rows;
    {
      auto db = state.db.lock();
      rows = read_batch(*db, start_id, more);
    }
    if (!pass.uploaded && !more && rows.size() < kMinimumBatch) {
      pass.pause = kShortPause;
      return pass;
    }
    if (rows.empty()) break;
    int64_t last_id = rows.back().trigger_id;
    long status = 0;
    try {
      auto client = http.make();
      status = client->post_json(base_url + "/data/collect", encode_collection(rows));
    } catch (const TransportError& e) {
      std::cerr << "Data collection: upload failed: " << log_prefix(e.what(), kLoggedErrorBytes) << std::endl;
      pass.pause = kIdlePause;
      break;
    }
    if (status != 200) {
      pass.pause = kIdlePause;
      break;
    }
    auto db = state.db.lock();
    db->prepare("INSERT INTO data_collection(last_row_id, rows_sent) VALUES(?1, ?2);")
        .bind_all(last_id, static_cast<int64_t>(rows.size()))
        .run();
    pass.uploaded = true;
    pass.rows_sent += rows.size();
    start_id = last_id;
  }
  // The pass read every new row of the year: hand back what it took, the database's share too.
  {
    auto db = state.db.lock();
    release_database_memory(*db);
  }
  release_free_memory();
  return pass;
}

void init(shell::AppHandle app, CollectionOptions options) {
  auto sleep = options.sleep ? options.sleep : [](std::chrono::seconds d) { std::this_thread::sleep_for(d); };
  auto clock = options.clock ? options.clock : [] { return local_time::now_instant(); };
  const std::string base_url = options.base_url.empty() ? web_service_base_url(app.outside()) : options.base_url;
  while (!options.keep_running || options.keep_running()) {
    CollectionPass pass;
    try {
      pass = collection_pass(app, *options.http, base_url, clock());
    } catch (const std::exception& e) {
      panic(e.what());  // ends this thread; the crash recorder stores the text
    }
    if (pass.pause.count() > 0) sleep(pass.pause);
  }
}

}  // namespace ostrel::data_collection
