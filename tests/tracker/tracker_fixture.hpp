#pragma once
// Shared pieces of the tracker tests: a migrated in-memory database inside an AppState, an
// application handle with a recording event sink, a scripted local clock and row readers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/local_time.hpp"
#include "base/migrations.hpp"
#include "notification/window.hpp"
#include "shell/app_handle.hpp"
#include "state/app_state.hpp"
#include "tracker/tracker.hpp"

namespace tracker_test {

using namespace ostrel;

class RecordingSink : public shell::EventSink {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    if (fail) throw shell::Error("event queue closed");
    events.emplace_back(event, payload);
  }
  bool fail = false;
  std::vector<std::pair<std::string, nlohmann::json>> events;

 private:
  std::mutex mutex_;
};

// A local clock and a monotonic clock that move only when told; the local one reads in the
// process's zone (TZ=Europe/Berlin). `advance` moves both, `set` the wall clock alone (a jump).
struct FakeClock {
  local_time::Instant at;
  local_time::Monotonic steady_at{std::chrono::hours(1000)};
  explicit FakeClock(const char* rfc3339) : at(local_time::parse_rfc3339(rfc3339)->instant) {}
  local_time::DateTime operator()() const { return local_time::to_local(at); }
  tracker::Moment moment() const { return tracker::Moment{(*this)(), steady_at}; }
  // Stamps a snapshot with both clocks, as the observer does.
  void stamp(notification::Window& w) const {
    w.date_from = w.date_to = (*this)();
    w.steady_from = w.steady_to = steady_at;
  }
  void set(const char* rfc3339) { at = local_time::parse_rfc3339(rfc3339)->instant; }
  // Time passes up to that wall time.
  void move_to(const char* rfc3339) {
    const auto to = local_time::parse_rfc3339(rfc3339)->instant;
    steady_at += to - at;
    at = to;
  }
  void advance_ms(int64_t ms) {
    at += std::chrono::milliseconds(ms);
    steady_at += std::chrono::milliseconds(ms);
  }
  void advance(int64_t seconds) { advance_ms(seconds * 1000); }
};

// Every row of a query, its columns joined by "|", NULL as "NULL".
inline std::vector<std::string> rows(sqlite::Connection& db, const std::string& sql) {
  auto st = db.prepare(sql);
  std::vector<std::string> out;
  while (st.step()) {
    std::string row;
    for (int c = 0; c < st.column_count(); ++c) {
      if (c) row += '|';
      row += st.column_is_null(c) ? "NULL" : st.column_text(c);
    }
    out.push_back(row);
  }
  return out;
}

inline int64_t count(sqlite::Connection& db, const std::string& table) {
  auto st = db.prepare("SELECT COUNT(*) FROM " + table);
  st.step();
  return st.column_int64(0);
}

// Everything stored spans leave behind, as one list of rows.
inline std::vector<std::string> span_rows(sqlite::Connection& db) {
  std::vector<std::string> all;
  for (const char* sql : {"SELECT 'trigger', id, title, url, executable_name, bundle_identifier, date_from, date_to "
                          "FROM triggers ORDER BY id",
                          "SELECT 'focus', trigger_id FROM focused_triggers ORDER BY trigger_id",
                          "SELECT 'uncategorized', trigger_id FROM uncategorized_triggers ORDER BY trigger_id",
                          "SELECT 'link', trigger_id, keyword_id FROM trigger_keywords ORDER BY trigger_id, keyword_id",
                          "SELECT 'keyword day', keyword_id, date_created, seconds FROM daily_keyword_reports "
                          "ORDER BY keyword_id, date_created",
                          "SELECT 'category day', category_id, date_created, seconds FROM daily_category_reports "
                          "ORDER BY category_id, date_created"}) {
    for (auto& row : rows(db, sql)) all.push_back(row);
  }
  return all;
}

class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest() {
    auto ctx = std::make_shared<shell::AppContext>();
    state = std::make_shared<AppState>(migrations::open_migrated_in_memory());
    ctx->managed.manage(state);
    ctx->events = sink;
    app = shell::AppHandle(ctx);
  }
  // Short-lived access for reading back; never held across a tracker call.
  Mutex<sqlite::Connection>::Guard db_guard() { return state->db.lock(); }
  std::vector<std::string> rows(const std::string& sql) { return tracker_test::rows(*db_guard(), sql); }
  int64_t count(const std::string& table) { return tracker_test::count(*db_guard(), table); }

  std::shared_ptr<AppState> state;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  shell::AppHandle app;
};

}  // namespace tracker_test
