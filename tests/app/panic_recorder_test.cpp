/*
 * Checks that install_panic_recorder stores each panic as a row in the panics table with its
 * location, message, app version and timestamp, and that recording never hangs or turns into a
 * second panic. Each test gets a fresh migrated in-memory database behind AppState and an app
 * handle with version 1.2.3. It also gets a recorder that waits at most 200 ms for the database
 * lock. Panics are raised on a separate thread through run_guarded, and the tests expect false
 * from every body that panics. Where the recorder cannot store a row, the tests read what it wrote
 * to standard error instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <source_location>
#include <thread>

#include "app_fixture.hpp"
#include "base/migrations.hpp"
#include "main/panic_recorder.hpp"

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

class PanicRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_shared<AppState>(migrations::open_migrated_in_memory());
    app_ = apptest::make_app(dir_.path(), state_, "1.2.3");
    // 200 ms bounds the wait for a lock held by another thread. A 50 ms hold fits inside it, and
    // an open-ended hold does not.
    app::install_panic_recorder(app_, 200ms);
  }
  // Resets the hook the recorder set, so a panic in a later test does not reach this fixture's
  // state.
  void TearDown() override { set_panic_hook(nullptr); }

  int64_t panic_rows() {
    auto db = state_->db.lock();
    auto st = db->prepare("SELECT count(*) FROM panics");
    st.step();
    return st.column_int64(0);
  }
  // Runs `body` on a thread of its own, as a background thread runs, and waits for it.
  static bool run_on_thread(const std::function<void()>& body) {
    // launch::async forces a new thread, matching how a background thread panics. The reference
    // capture holds because the future is waited on below.
    auto done = std::async(std::launch::async, [&] { return run_guarded(body); });
    // A body that never finishes shows up as this message rather than as a silent stall.
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready) << "the panicking thread hangs";
    return done.get();
  }

  apptest::TempDir dir_;
  std::shared_ptr<AppState> state_;
  shell::AppHandle app_;
};

TEST_F(PanicRecorder, StoresLocationMessageAndVersion) {
  std::source_location where;
  EXPECT_FALSE(run_on_thread([&] {
    where = std::source_location::current();
    // The location is captured just before the call, so the expected text can rebuild "panicked at
    // file:line:column:\nmessage" from it.
    panic("catalogue download failed", where);
  }));
  // Without a message only the location line is stored. Its line is not captured, so it is matched
  // by the regex below.
  EXPECT_FALSE(run_on_thread([] { panic_without_message(); }));

  auto db = state_->db.lock();
  auto st = db->prepare("SELECT id, text, version, timestamp FROM panics ORDER BY id");
  ASSERT_TRUE(st.step());
  int64_t first_id = st.column_int64(0);
  EXPECT_EQ(st.column_text(1), "panicked at tests/app/panic_recorder_test.cpp:" + std::to_string(where.line()) + ":" +
                                   std::to_string(where.column()) + ":\ncatalogue download failed");
  EXPECT_EQ(st.column_text(2), "1.2.3");
  EXPECT_TRUE(std::regex_match(st.column_text(3), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << st.column_text(3);
  ASSERT_TRUE(st.step());
  EXPECT_GT(st.column_int64(0), first_id);
  EXPECT_TRUE(
      std::regex_match(st.column_text(1), std::regex(R"(panicked at tests/app/panic_recorder_test\.cpp:\d+:\d+:)")))
      << st.column_text(1);
  EXPECT_FALSE(st.step());
}

TEST_F(PanicRecorder, PanicWhileHoldingTheDatabaseStoresNothingAndDoesNotHang) {
  // A wait far longer than the thread is given: only knowing its own lock keeps it from hanging.
  app::install_panic_recorder(app_, 60s);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(run_on_thread([&] {
    auto db = state_->db.lock();
    // The transaction is left open, so a stored panic row would land inside half-done work.
    db->execute_batch("BEGIN; INSERT INTO categories (name) VALUES ('half done');");
    panic("inside a transaction");
  }));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("inside a transaction"), std::string::npos) << err;
  EXPECT_NE(err.find("panicked at tests/app/panic_recorder_test.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("holds the database lock"), std::string::npos) << err;
  EXPECT_EQ(panic_rows(), 0);

  // Later work goes on: the lock is free and the next panic is stored.
  {
    auto db = state_->db.lock();
    // Undoes the open transaction, so 'half done' is gone and the next insert runs outside it.
    db->execute_batch("ROLLBACK");
  }
  EXPECT_FALSE(run_on_thread([] { panic("later"); }));
  EXPECT_EQ(panic_rows(), 1);
}

TEST_F(PanicRecorder, WaitsOnlyABoundedTimeForAnotherHolder) {
  std::promise<void> locked, release;
  std::thread holder([&] {
    auto db = state_->db.lock();
    // Setting this promise lets the panic start only after the lock is really held.
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  ::testing::internal::CaptureStderr();
  // The recorder gives up after its 200 ms bound and the record is lost. The message reaches
  // standard error all the same.
  EXPECT_FALSE(run_on_thread([] { panic("while another thread works"); }));
  std::string err = ::testing::internal::GetCapturedStderr();
  // The holder lets go only after the panicking thread has returned, which proves the wait was
  // bounded rather than ended by release.
  release.set_value();
  holder.join();
  EXPECT_NE(err.find("while another thread works"), std::string::npos) << err;
  EXPECT_EQ(panic_rows(), 0);

  // A holder that lets go in time (after a short hold) does not lose the record.
  std::promise<void> briefly_locked;
  std::thread brief([&] {
    auto db = state_->db.lock();
    briefly_locked.set_value();
    // A 50 ms hold is well under the 200 ms bound, so the recorder gets the lock and stores the
    // row.
    std::this_thread::sleep_for(50ms);
  });
  briefly_locked.get_future().wait();
  EXPECT_FALSE(run_on_thread([] { panic("after a short wait"); }));
  brief.join();
  EXPECT_EQ(panic_rows(), 1);
}

TEST_F(PanicRecorder, FailedInsertIsReportedOnStandardErrorWithoutASecondPanic) {
  {
    auto db = state_->db.lock();
    // With the table gone, the recorder's insert fails with SQLite's "no such table" error.
    db->execute_batch("DROP TABLE panics");
  }
  ::testing::internal::CaptureStderr();
  std::atomic<bool> after_panic{false};
  EXPECT_FALSE(run_on_thread([&] {
    // Catching Panic and rethrowing shows the original panic still propagates after the recorder's
    // failed insert, not a database exception in its place.
    try {
      panic("no table to store me");
    } catch (const Panic&) {
      after_panic = true;
      throw;
    }
  }));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(after_panic) << "the recorder returned normally and the panic took its course";
  EXPECT_NE(err.find("no table to store me"), std::string::npos) << err;
  EXPECT_NE(err.find("no such table: panics"), std::string::npos) << err;
}

}  // namespace
