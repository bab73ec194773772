#pragma once
// A few read-only connections to the database file that one writer connection has open, so that
// reads answer from the last committed state while a long write runs on the writer (write-ahead
// logging lets readers and one writer work side by side). Each connection serves one holder at a
// time; the one given back last is handed out first, so that what a connection keeps from one read
// to the next (its page cache, the ids a category page keeps) serves the next read as well.
// An in-memory or temporary database has no file to share: then there are no readers, and the
// callers read through the writer.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/sqlite.hpp"

namespace ostrel::sqlite {

class ReadConnections {
 public:
  // Connections open at once at the most; a further holder waits for one to come back.
  static constexpr size_t kMost = 4;

  class Lease {
   public:
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease(Lease&& other) noexcept
        : owner_(other.owner_), conn_(std::move(other.conn_)), generation_(other.generation_) {
      other.owner_ = nullptr;
    }
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() { return conn_; }
    Connection* operator->() { return &conn_; }

   private:
    friend class ReadConnections;
    Lease(ReadConnections* owner, Connection conn, uint64_t generation)
        : owner_(owner), conn_(std::move(conn)), generation_(generation) {}
    ReadConnections* owner_;
    Connection conn_;
    uint64_t generation_;
  };

  ReadConnections() = default;
  ReadConnections(const ReadConnections&) = delete;
  ReadConnections& operator=(const ReadConnections&) = delete;

  // From now on, readers open the file `writer` has open as its main database; none when it has
  // no file. Readers of an earlier file are closed as they come back.
  void follow(const Connection& writer);
  bool available() const;
  // A reader, opened on first use with `query_only` on; waits while kMost are out. Throws
  // sqlite::Error when the file cannot be opened, and std::logic_error when there is none.
  Lease acquire();

 private:
  void give_back(Connection conn, uint64_t generation);

  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::string path_;              // empty: no readers
  uint64_t generation_ = 0;       // moves with each new file
  size_t out_ = 0;                // leased now
  std::vector<Connection> idle_;  // the one given back last at the end
};

}  // namespace ostrel::sqlite
