#pragma once
// A migrated in-memory database inside an AppState and an event sink that records what is emitted
// (or fails on request).
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/event_sink.hpp"
#include "base/migrations.hpp"
#include "state/app_state.hpp"

namespace ostrel::test {

class RecordingEvents : public EventSink {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    if (fail) throw std::runtime_error("event queue closed");
    events_.emplace_back(event, payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool fail = false;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

struct MatcherFixture {
  std::shared_ptr<AppState> state;
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();

  // `seed`: keep the seed catalogue; otherwise the keywords, links and categories above 1 go, so
  // a test states its own catalogue.
  // `file`: a database in that file, in WAL mode as the program opens its own; otherwise one in
  // memory.
  explicit MatcherFixture(bool seed = false, const std::string& file = {}) {
    state = std::make_shared<AppState>(file.empty() ? migrations::open_migrated_in_memory() : open_file(file));
    if (!seed) exec("DELETE FROM category_keywords; DELETE FROM keywords; DELETE FROM categories WHERE id > 1;");
  }

  static sqlite::Connection open_file(const std::string& file) {
    auto conn = sqlite::Connection::open(file);
    conn.execute_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
    migrations::bring_to_latest(conn);
    return conn;
  }

  void exec(const std::string& sql) {
    auto db = state->db.lock();
    db->execute_batch(sql);
  }
  int64_t scalar(const std::string& sql) {
    auto db = state->db.lock();
    auto st = db->prepare(sql);
    return st.step() ? st.column_int64(0) : 0;
  }
  // Every row of a query, columns joined by '|', rows by ';'.
  std::string rows(const std::string& sql) {
    auto db = state->db.lock();
    auto st = db->prepare(sql);
    std::string out;
    while (st.step()) {
      for (int c = 0; c < st.column_count(); ++c) {
        if (c) out += "|";
        out += st.column_is_null(c) ? "NULL" : st.column_text(c);
      }
      out += ";";
    }
    return out;
  }

  // flags: any of "T", "U", "E"; productive: "1", "0" or "NULL".
  void keyword(int64_t id, const std::string& text, const std::string& flags, const std::string& productive,
               std::vector<int64_t> categories = {}, bool disabled = false) {
    auto db = state->db.lock();
    auto st = db->prepare(
        "INSERT INTO keywords(id, keyword, check_in_title, check_in_url, check_in_executable_name, is_disabled, "
        "is_productive) VALUES (?1, ?2, ?3, ?4, ?5, ?6, " +
        productive + ")");
    st.bind_all(id, text, flags.find('T') != std::string::npos, flags.find('U') != std::string::npos,
                flags.find('E') != std::string::npos, disabled);
    st.run();
    for (int64_t c : categories) {
      auto link = db->prepare("INSERT INTO category_keywords(category_id, keyword_id) VALUES (?1, ?2)");
      link.bind_all(c, id);
      link.run();
    }
  }
  void category(int64_t id, const std::string& name) {
    auto db = state->db.lock();
    auto st = db->prepare("INSERT INTO categories(id, name) VALUES (?1, ?2)");
    st.bind_all(id, name);
    st.run();
  }
};

}  // namespace ostrel::test
