/*
 * Holds the single database connection inside a Mutex, so every use goes through a guard: lock
 * waits without limit, try_lock_for gives up after the timeout, and held_by_this_thread reports
 * whether the calling thread holds it.
 */
#pragma once
// The one database connection behind its lock.
#include <chrono>
#include <optional>
#include <utility>

#include "base/sqlite.hpp"
#include "base/sync.hpp"

namespace ostrel {

class SharedDatabase {
 public:
  using Guard = Mutex<sqlite::Connection>::Guard;

  SharedDatabase() = default;
  explicit SharedDatabase(sqlite::Connection conn) : db_(std::move(conn)) {}

  Guard lock() { return db_.lock(); }
  std::optional<Guard> try_lock_for(std::chrono::milliseconds timeout) { return db_.try_lock_for(timeout); }
  bool held_by_this_thread() const { return db_.held_by_this_thread(); }

 private:
  Mutex<sqlite::Connection> db_;
};

}  // namespace ostrel
