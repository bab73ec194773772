/*
 * Wraps the SQLite C API so that each failure throws sqlite::Error with SQLite's message.
 * Connection::open opens the handle, gives it a serial, turns on extended result codes and the
 * busy timeout, and registers the each_value aggregate. Statements keep a pointer back to their
 * connection to read its last error, so the connection must outlive them. Transaction and
 * ForeignKeysOff are scope guards that issue their SQL on a connection and undo it in their
 * destructors.
 */
#include "base/sqlite.hpp"

#include <atomic>

namespace ostrel::sqlite {
namespace {

// Atomic so that connections opened on different threads get distinct serials; the first is 1,
// which leaves 0 for a default-constructed connection.
std::atomic<uint64_t> last_serial{0};

constexpr const char* kValueSinkType = "ostrel.value_sink";

void each_value_step(sqlite3_context* context, int, sqlite3_value** args) {
  // The sink is taken from its parameter once per run and kept in the aggregate's own memory
  // (zeroed at first): fetching a bound pointer compares type names.
  auto** sink = static_cast<ValueSink**>(sqlite3_aggregate_context(context, sizeof(ValueSink*)));
  // sqlite3_aggregate_context returns null only when it cannot allocate, and zeroed memory on the
  // first call of a run.
  if (sink == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  // sqlite3_value_pointer gives null unless ?N holds a pointer bound with the same type name, as
  // bind_sink binds it.
  if (*sink == nullptr) *sink = static_cast<ValueSink*>(sqlite3_value_pointer(args[0], kValueSinkType));
  if (*sink == nullptr) {
    sqlite3_result_error(context, "each_value() needs a value sink bound to its first argument", -1);
    return;
  }
  (**sink)(args[1]);
}

void each_value_final(sqlite3_context* context) { sqlite3_result_null(context); }

}  // namespace

Connection Connection::open(const std::string& path, int flags, int busy_timeout_ms) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection c;
  // The handle is owned before rc is checked, because SQLite usually returns one even when opening
  // fails and it must still be closed. Its message is read before the throw destroys c.
  c.db_.reset(raw);
  c.serial_ = ++last_serial;
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    throw Error(rc, msg);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, busy_timeout_ms);
  // Only statements of the program call it: neither the schema (views, triggers) nor a database's
  // own contents can.
  rc = sqlite3_create_function_v2(raw, "each_value", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr,
                                  &each_value_step, &each_value_final, nullptr);
  if (rc != SQLITE_OK) c.throw_last_error(rc);
  return c;
}

void Connection::throw_last_error(int code) const {
  throw Error(code, db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code));
}

void Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminated string.
  std::string text(sql);
  char* raw_err = nullptr;
  int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &raw_err);
  CHandle<char, sqlite3_free> err(raw_err);
  // The message sqlite3_exec wrote is preferred, and err frees it with sqlite3_free on every path.
  // Statements before the failing one have already run.
  if (rc != SQLITE_OK) throw Error(rc, err ? err.get() : sqlite3_errmsg(db_.get()));
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) throw_last_error(rc);
  // SQLite gives no statement for text that is empty or holds only blanks and comments.
  if (!stmt) throw Error(SQLITE_MISUSE, "not an SQL statement");
  // Wrapped before the tail is checked, so the prepared statement is finalized when the check
  // throws.
  Statement s(*this, stmt);
  if (tail) {
    std::string_view rest(tail, sql.data() + sql.size() - tail);
    for (char ch : rest) {
      // Only blanks and semicolons may follow: "SELECT 1; SELECT 2" throws, and so does a trailing
      // SQL comment.
      if (ch != ' ' && ch != '\n' && ch != '\t' && ch != '\r' && ch != ';') {
        throw Error(SQLITE_MISUSE, "Multiple statements provided");
      }
    }
  }
  return s;
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_.get()); }
int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

unsigned Connection::data_version() const {
  // Unlike PRAGMA data_version, the pager's counter also moves with this connection's own commits.
  unsigned version = 0;
  const int rc = sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_DATA_VERSION, &version);
  if (rc != SQLITE_OK) throw_last_error(rc);
  return version;
}

int64_t Connection::user_version() {
  auto st = prepare("PRAGMA user_version");
  st.step();
  return st.column_int64(0);
}

void Statement::check_bind(int rc) {
  if (rc != SQLITE_OK) conn_->throw_last_error(rc);
}
Statement& Statement::bind(int index, int64_t v) {
  check_bind(sqlite3_bind_int64(stmt_.get(), index, v));
  return *this;
}
Statement& Statement::bind(int index, double v) {
  check_bind(sqlite3_bind_double(stmt_.get(), index, v));
  return *this;
}
Statement& Statement::bind(int index, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may end right after the call; no terminator
  // is needed because the size is passed.
  check_bind(sqlite3_bind_text64(stmt_.get(), index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::bind_sink(int index, ValueSink& sink) {
  check_bind(sqlite3_bind_pointer(stmt_.get(), index, &sink, kValueSinkType, nullptr));
  return *this;
}
Statement& Statement::bind(int index, Null) {
  check_bind(sqlite3_bind_null(stmt_.get(), index));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as SQLITE_BUSY after the busy timeout or a constraint failure, throws
  // with the connection's message.
  conn_->throw_last_error(rc);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

int Statement::column_count() const { return sqlite3_column_count(stmt_.get()); }
bool Statement::column_is_null(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }
int Statement::column_type(int col) const { return sqlite3_column_type(stmt_.get(), col); }
int64_t Statement::column_int64(int col) const { return sqlite3_column_int64(stmt_.get(), col); }
double Statement::column_double(int col) const { return sqlite3_column_double(stmt_.get(), col); }
std::string Statement::column_text(int col) const {
  // The text is fetched before its byte count, so the count is that of the text form. A NULL
  // column gives a null pointer and an empty string.
  const unsigned char* t = sqlite3_column_text(stmt_.get(), col);
  int n = sqlite3_column_bytes(stmt_.get(), col);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}
std::string_view Statement::column_text_view(int col) const {
  const unsigned char* t = sqlite3_column_text(stmt_.get(), col);
  int n = sqlite3_column_bytes(stmt_.get(), col);
  return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string_view();
}
std::optional<std::string> Statement::column_optional_text(int col) const {
  if (column_is_null(col)) return std::nullopt;
  return column_text(col);
}
std::optional<int64_t> Statement::column_optional_int64(int col) const {
  if (column_is_null(col)) return std::nullopt;
  return column_int64(col);
}
std::optional<bool> Statement::column_optional_bool(int col) const {
  if (column_is_null(col)) return std::nullopt;
  return column_int64(col) != 0;
}
std::string Statement::column_name(int col) const {
  const char* n = sqlite3_column_name(stmt_.get(), col);
  return n ? n : "";
}

Transaction::Transaction(Connection& conn, std::string_view begin) : conn_(conn) { conn_.execute_batch(begin); }
Transaction::~Transaction() {
  if (open_) {
    try {
      // Errors are swallowed because the destructor may run while an exception unwinds.
      rollback();
    } catch (...) {
    }
  }
}
void Transaction::commit() {
  // When COMMIT throws, open_ stays true and the destructor rolls the transaction back.
  conn_.execute_batch("COMMIT");
  open_ = false;
}
void Transaction::rollback() {
  // Cleared first so the destructor does not retry a failed ROLLBACK. in_transaction is checked
  // because some errors make SQLite roll back on its own.
  open_ = false;
  if (conn_.in_transaction()) conn_.execute_batch("ROLLBACK");
}

ForeignKeysOff::ForeignKeysOff(Connection& conn) : conn_(conn) {
  auto st = conn_.prepare("PRAGMA foreign_keys;");
  was_on_ = st.step() && st.column_int64(0) != 0;
  if (was_on_) conn_.execute_batch("PRAGMA foreign_keys = OFF;");
}

ForeignKeysOff::~ForeignKeysOff() {
  if (!was_on_) return;
  try {
    conn_.execute_batch("PRAGMA foreign_keys = ON;");
  } catch (const Error&) {
    // Outside a transaction the pragma does not fail; nothing better is left to do here.
  }
}

}  // namespace ostrel::sqlite
