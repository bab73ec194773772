#pragma once
// Fakes of the shell's services and a harness that drives commands through `route_command` against
// a private migrated in-memory database, as the web user interface would.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/migrations.hpp"
#include "base/sqlite.hpp"
#include "main/router.hpp"
#include "shell/app_handle.hpp"
#include "shell/services.hpp"
#include "shell/settings_store.hpp"
#include "state/app_state.hpp"

namespace ostrel::testing {

// Answers each dialog with the next queued answer (a path, or cancel when the queue is empty or
// holds std::nullopt). While `hold()` is in force every dialog waits until `release()`.
class FakeDialogs : public shell::FileDialogs {
 public:
  void answer(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(path));
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    cv_.notify_all();
  }
  // Waits until `n` dialogs are open (or were opened), for tests that hold them.
  bool wait_opened(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return opened_ >= n; });
  }
  int opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // Whether the database lock was held by anyone while a dialog was open.
  bool saw_db_locked() const {
    std::lock_guard lock(mutex_);
    return saw_db_locked_;
  }
  void watch_db(std::shared_ptr<AppState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }

  std::optional<std::filesystem::path> save_file(const shell::FileDialogOptions&) override { return next(); }
  std::optional<std::filesystem::path> open_file(const shell::FileDialogOptions&) override { return next(); }

 private:
  std::optional<std::filesystem::path> next() {
    std::unique_lock lock(mutex_);
    ++opened_;
    if (state_) {
      // A dialog that ran under the lock would find it taken by its own thread or another.
      auto guard = state_->db.try_lock_for(std::chrono::milliseconds(0));
      if (!guard) saw_db_locked_ = true;
    }
    cv_.notify_all();
    cv_.wait(lock, [&] { return !held_; });
    if (answers_.empty()) return std::nullopt;
    auto a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  bool held_ = false;
  int opened_ = 0;
  bool saw_db_locked_ = false;
  std::shared_ptr<AppState> state_;
};

// Records every URL; fails with `failure` when set.
class FakeOpener : public shell::Opener {
 public:
  void open_url(const std::string& url) override {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    if (failure_) throw shell::Error(*failure_);
  }
  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
  std::optional<std::string> failure_;
};

// Records every event with its payload.
class FakeEventSink : public shell::EventSink {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

// A temporary directory removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class CommandHarness {
 public:
  explicit CommandHarness(sqlite::Connection conn = migrations::open_migrated_in_memory())
      : state(std::make_shared<AppState>(std::move(conn))) {
    auto ctx = std::make_shared<shell::AppContext>();
    ctx->data_dir = dir.path();
    ctx->managed.manage(state);
    ctx->stores = std::make_shared<shell::StoreCollection>(dir.path());
    ctx->dialogs = dialogs;
    ctx->opener = opener;
    ctx->events = events;
    app = shell::AppHandle(ctx);
    dialogs->watch_db(state);
  }

  // Starts a call; the future holds its answer. Fails the test when the router does not know it.
  std::future<shell::Reply> start(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<shell::Reply>>();
    auto future = promise->get_future();
    bool handled = route_command(app, name, std::move(args),
                                 [promise](shell::Reply r) { promise->set_value(std::move(r)); });
    EXPECT_TRUE(handled) << name;
    if (!handled) promise->set_value(shell::Reply{false, "not handled"});
    return future;
  }

  shell::Reply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto f = start(name, std::move(args));
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " did not answer";
      return shell::Reply{false, "timeout"};
    }
    return f.get();
  }

  // The answer of a call that must succeed.
  nlohmann::ordered_json ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << ": " << r.value.dump();
    return r.value;
  }
  // The error text of a call that must fail.
  std::string error(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
    return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
  }

  // Runs `body(connection)` under the database lock.
  template <class Body>
  auto with_db(Body&& body) {
    auto guard = state->db.lock();
    return body(*guard);
  }
  void exec(const std::string& sql) {
    with_db([&](sqlite::Connection& db) { db.execute_batch(sql); });
  }
  int64_t scalar(const std::string& sql) {
    return with_db([&](sqlite::Connection& db) {
      auto st = db.prepare(sql);
      return st.step() ? st.column_int64(0) : int64_t{-1};
    });
  }
  // Every table's rows as text, with the schema level: equal snapshots mean an unchanged database.
  std::string snapshot() {
    return with_db([](sqlite::Connection& db) {
      std::string out = "level " + std::to_string(db.user_version()) + "\n";
      std::vector<std::string> tables;
      auto names = db.prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
      while (names.step()) tables.push_back(names.column_text(0));
      for (const auto& t : tables) {
        out += "[" + t + "]\n";
        auto rows = db.prepare("SELECT * FROM \"" + t + "\" ORDER BY rowid");
        while (rows.step()) {
          for (int c = 0; c < rows.column_count(); ++c)
            out += (rows.column_is_null(c) ? std::string("NULL") : rows.column_text(c)) + "|";
          out += "\n";
        }
      }
      return out;
    });
  }

  TempDir dir;
  std::shared_ptr<AppState> state;
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  std::shared_ptr<FakeEventSink> events = std::make_shared<FakeEventSink>();
  shell::AppHandle app;
};

}  // namespace ostrel::testing
