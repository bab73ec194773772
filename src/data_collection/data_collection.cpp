#include "data_collection/data_collection.hpp"

#include <iostream>
#include <thread>

#include "base/panic.hpp"
#include "base/sqlite.hpp"
#include "data_collection/payloads.hpp"
#include "main/app_state.hpp"

namespace ostrel::data_collection {

CollectionPass collection_pass(const shell::AppHandle& app, HttpClientFactory& http, const std::string& base_url,
                               local_time::Instant now) {
  auto& state = app.state<AppState>();
  CollectionPass pass;
  if (!state.data_collection_enabled.load()) {
    pass.pause = kIdlePause;
    return pass;
  }

  std::vector<CollectionRow> rows;
  {
    auto db = state.db.lock();
    int64_t start_id = -1;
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
    auto q = db->prepare(
        "SELECT tk.trigger_id, t.title, c.name FROM trigger_keywords as tk "
        "INNER JOIN triggers as t ON t.id = tk.trigger_id "
        "LEFT JOIN category_keywords as ck ON ck.keyword_id = tk.keyword_id "
        "LEFT JOIN categories as c ON c.id = ck.category_id "
        "WHERE tk.trigger_id > ?1 AND t.title IS NOT NULL ORDER BY tk.trigger_id ASC;");
    q.bind_all(start_id);
    while (q.step()) rows.push_back(CollectionRow{q.column_int64(0), q.column_text(1), q.column_optional_text(2)});
  }

  if (rows.size() < kMinimumBatch) {
    pass.pause = kShortPause;
    return pass;
  }

  int64_t last_id = rows.back().trigger_id;
  long status = 0;
  try {
    auto client = http.make();
    status = client->post_json(base_url + "/data/collect", encode_collection(rows));
  } catch (const TransportError& e) {
    std::cerr << "Data collection: upload failed: " << e.what() << std::endl;
    pass.pause = kIdlePause;
    return pass;
  }
  if (status != 200) {
    pass.pause = kIdlePause;
    return pass;
  }
  auto db = state.db.lock();
  db->prepare("INSERT INTO data_collection(last_row_id, rows_sent) VALUES(?1, ?2);")
      .bind_all(last_id, static_cast<int64_t>(rows.size()))
      .run();
  pass.uploaded = true;
  pass.rows_sent = rows.size();
  return pass;
}

void init(shell::AppHandle app, CollectionOptions options) {
  auto sleep = options.sleep ? options.sleep : [](std::chrono::seconds d) { std::this_thread::sleep_for(d); };
  auto clock = options.clock ? options.clock : [] { return local_time::now_instant(); };
  while (!options.keep_running || options.keep_running()) {
    CollectionPass pass;
    try {
      pass = collection_pass(app, *options.http, options.base_url, clock());
    } catch (const std::exception& e) {
      panic(e.what());  // ends this thread; the crash recorder stores the text
    }
    if (pass.pause.count() > 0) sleep(pass.pause);
  }
}

}  // namespace ostrel::data_collection
