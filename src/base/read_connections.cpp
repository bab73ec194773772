#include "base/read_connections.hpp"

#include <stdexcept>

namespace ostrel::sqlite {
namespace {

// Read-write opening (the write-ahead log's shared memory is written by readers too) of an existing
// file only, with writes refused by `query_only`.
constexpr int kReaderFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

Connection open_reader(const std::string& path) {
  auto conn = Connection::open(path, kReaderFlags);
  // As the writer is set up (see migrations::bring_to_latest), so that queries run alike on both.
  conn.execute_batch(
      "PRAGMA query_only = ON; PRAGMA temp_store = 'MEMORY'; PRAGMA mmap_size = 50000000; "
      "PRAGMA foreign_keys = ON;");
  return conn;
}

}  // namespace

ReadConnections::Lease::~Lease() {
  if (owner_) owner_->give_back(std::move(conn_), generation_);
}

void ReadConnections::follow(const Connection& writer) {
  const char* file = writer.valid() ? sqlite3_db_filename(writer.get(), "main") : nullptr;
  std::lock_guard lock(mutex_);
  path_ = file ? file : "";
  ++generation_;
  idle_.clear();
}

bool ReadConnections::available() const {
  std::lock_guard lock(mutex_);
  return !path_.empty();
}

ReadConnections::Lease ReadConnections::acquire() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [&] { return out_ < kMost; });
  if (path_.empty()) throw std::logic_error("no database file to read beside the writer");
  const uint64_t generation = generation_;
  ++out_;
  if (!idle_.empty()) {
    Connection conn = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(conn), generation);
  }
  const std::string path = path_;
  lock.unlock();
  try {
    return Lease(this, open_reader(path), generation);
  } catch (...) {
    lock.lock();
    --out_;
    returned_.notify_one();
    throw;
  }
}

void ReadConnections::give_back(Connection conn, uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    --out_;
    // A reader left inside a transaction (a failed read) is closed rather than kept.
    if (generation == generation_ && conn.valid() && !conn.in_transaction()) idle_.push_back(std::move(conn));
  }
  returned_.notify_one();
}

}  // namespace ostrel::sqlite
