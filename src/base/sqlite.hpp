#pragma once
// A thin RAII layer over the SQLite C API: a connection, prepared statements, a transaction guard.
// Every failure throws `sqlite::Error`, whose text is SQLite's own message for it.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/c_handle.hpp"

namespace ostrel::sqlite {

class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Statement;

// Takes the values of `each_value(?N, expression)`, an aggregate every connection knows: the
// statement's rows are not handed back one by one, each row's value goes to the sink bound to ?N
// instead (the aggregate's own result is NULL). Reading a long column this way costs a fraction of
// stepping through its rows.
using ValueSink = std::function<void(sqlite3_value* value)>;

// Open flags used for every connection of the program: read-write, create, URI names, no
// per-connection mutex (our own `Mutex` guards the one connection).
constexpr int kDefaultOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

class Connection {
 public:
  Connection() = default;  // no database; `valid()` is false
  // Opens `path` with `flags`, extended result codes on, and the given busy timeout.
  static Connection open(const std::string& path, int flags = kDefaultOpenFlags, int busy_timeout_ms = 5000);
  static Connection open_in_memory() { return open(":memory:"); }

  bool valid() const { return db_ != nullptr; }
  sqlite3* get() const { return db_.get(); }

  // Runs a batch of statements separated by semicolons.
  void execute_batch(std::string_view sql);
  // Prepares one statement (the text after the first statement must be blank).
  Statement prepare(std::string_view sql);
  int64_t last_insert_rowid() const;
  int64_t changes() const;
  bool in_transaction() const;
  // A number that changes whenever the main database's content changes, by this connection or
  // another; inside a read transaction (after its first read) it names the state the transaction
  // sees.
  unsigned data_version() const;
  // A number no other connection opened by this process shares (0 for no database).
  uint64_t serial() const { return serial_; }
  // Reads PRAGMA user_version.
  int64_t user_version();

  [[noreturn]] void throw_last_error(int code) const;

 private:
  CHandle<sqlite3, sqlite3_close_v2> db_;
  uint64_t serial_ = 0;
};

struct Null {};

class Statement {
 public:
  Statement(Connection& conn, sqlite3_stmt* stmt) : conn_(&conn), stmt_(stmt) {}

  // Parameters count from 1, as in SQL.
  Statement& bind(int index, int64_t v);
  Statement& bind(int index, int v) { return bind(index, static_cast<int64_t>(v)); }
  Statement& bind(int index, bool v) { return bind(index, static_cast<int64_t>(v ? 1 : 0)); }
  Statement& bind(int index, double v);
  Statement& bind(int index, std::string_view v);
  Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, Null);
  template <class T>
  Statement& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, Null{});
  }
  // Binds the sink of `each_value(?index, ...)`; it must outlive the statement's steps.
  Statement& bind_sink(int index, ValueSink& sink);
  // Binds the arguments to ?1, ?2, ...
  template <class... A>
  Statement& bind_all(const A&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // Steps once: true when a row is available.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();
  void reset();

  int column_count() const;
  bool column_is_null(int col) const;
  int column_type(int col) const;
  int64_t column_int64(int col) const;
  double column_double(int col) const;
  std::string column_text(int col) const;
  // The text without a copy; valid until the statement steps, resets or is released.
  std::string_view column_text_view(int col) const;
  std::optional<std::string> column_optional_text(int col) const;
  std::optional<int64_t> column_optional_int64(int col) const;
  std::optional<bool> column_optional_bool(int col) const;
  bool column_bool(int col) const { return column_int64(col) != 0; }
  std::string column_name(int col) const;

  sqlite3_stmt* get() const { return stmt_.get(); }

 private:
  void check_bind(int rc);
  Connection* conn_;
  CHandle<sqlite3_stmt, sqlite3_finalize> stmt_;
};

// Begins a transaction on construction and rolls it back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& conn, std::string_view begin = "BEGIN DEFERRED");
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();
  void rollback();

 private:
  Connection& conn_;
  bool open_ = true;
};

// Turns foreign-key enforcement off on construction, when it was on, and back on on destruction.
// The setting cannot change inside a transaction: make the guard before the transaction and let
// it end after it. Whoever uses it checks the references it writes itself.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Connection& conn);
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff();
  // Whether enforcement was on before (and is turned back on at the end).
  bool was_on() const { return was_on_; }

 private:
  Connection& conn_;
  bool was_on_ = false;
};

}  // namespace ostrel::sqlite
