#pragma once
// The one database connection behind its lock. Writes that were kept aside to be stored together
// (the tracker's journal of closed spans) are brought in each time the lock is taken, before its
// holder reads or changes anything, so no holder ever works on data without them.
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "base/sqlite.hpp"
#include "base/sync.hpp"

namespace ostrel {

class SharedDatabase {
 public:
  using Guard = Mutex<sqlite::Connection>::Guard;
  // Runs with the lock held; it must not throw (a failure leaves its writes waiting for the next
  // holder, and the holder goes on with the database as it stands).
  using BringIn = std::function<void(sqlite::Connection&)>;

  SharedDatabase() = default;
  explicit SharedDatabase(sqlite::Connection conn) : db_(std::move(conn)) {}

  Guard lock() {
    Guard guard = db_.lock();
    bring_in(*guard);
    return guard;
  }
  std::optional<Guard> try_lock_for(std::chrono::milliseconds timeout) {
    auto guard = db_.try_lock_for(timeout);
    if (guard) bring_in(**guard);
    return guard;
  }
  // For holders that read and write nothing the waiting writes touch (the keyword catalogue's
  // sync, which runs every second): what waits goes on waiting.
  Guard lock_as_it_stands() { return db_.lock(); }
  bool held_by_this_thread() const { return db_.held_by_this_thread(); }

  void set_bring_in(BringIn bring_in) {
    Guard guard = db_.lock();
    bring_in_ = std::move(bring_in);
  }

 private:
  void bring_in(sqlite::Connection& conn) {
    if (bring_in_) bring_in_(conn);
  }

  Mutex<sqlite::Connection> db_;
  BringIn bring_in_;  // read and set under the lock
};

}  // namespace ostrel
