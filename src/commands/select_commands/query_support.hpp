#pragma once
// What every query command shares: the argument forms of date windows and optional ids, the paging
// arithmetic, the RFC 3339 form of instants in results, and running a body under the database lock
// or on a reader.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/local_time.hpp"
#include "base/sqlite.hpp"
#include "commands/command_error.hpp"
#include "commands/command_table.hpp"
#include "shell/app_handle.hpp"
#include "state/app_state.hpp"

namespace ostrel::commands::select_commands {

// A date-time argument: an RFC 3339 text with a zone designator, optionally followed by white space.
// Anything else, and years the program cannot represent, is the bridge's invalid-arguments rejection.
local_time::Instant instant_arg(const Args& args, const std::string& key);
// The local calendar day of a date-time argument, "YYYY-MM-DD" (the report windows).
std::string local_day_arg(const Args& args, const std::string& key);
// The UTC stored-instant text of a date-time argument (the trigger and timeline windows).
std::string stored_instant_arg(const Args& args, const std::string& key);

// An instant in results: RFC 3339 in UTC with "Z", the fraction only when there is one.
std::string instant_json_text(local_time::Instant instant);
// Reads a stored instant from a column; a value that is not such a text fails the command.
local_time::Instant read_instant(const sqlite::Statement& st, int col);

// Reads every row of `st` with `read`; the first error ends the command and nothing is answered.
template <class Read>
auto collect_rows(sqlite::Statement& st, Read&& read) {
  std::vector<decltype(read(st))> rows;
  while (st.step()) rows.push_back(read(st));
  return rows;
}

// The one row a command asks for; none is the database layer's no-row error.
template <class Read>
auto single_row(sqlite::Statement& st, Read&& read) {
  if (!st.step()) throw CommandError("Query returned no rows");
  return read(st);
}

// The rows a page statement skips and takes. A page count divides by the page size, so the pages
// that answer one need a size of at least 1; the lists that answer a row count or rows alone take
// 0 as an empty page. A negative size (which SQLite would read as "no limit") and an offset that
// would not fit in 64 bits are refused, as a `CommandError`.
struct PageWindow {
  int64_t limit = 0;
  int64_t offset = 0;
};
enum class EmptyPage { Refused, Allowed };
PageWindow page_window(int64_t current_page, int64_t limit, EmptyPage empty = EmptyPage::Refused);
// Pages needed for `count` rows, rounded up; `limit` is at least 1.
int64_t page_count(int64_t count, int64_t limit);

// Runs `body(connection)` holding the database lock for all of it; a database error becomes the
// `CommandError` carrying SQLite's text. The lock is released before the result is returned, so
// callers encode JSON outside it.
template <class Body>
auto with_db(const shell::AppHandle& app, Body&& body) {
  auto& state = app.state<AppState>();
  auto db = state.db.lock();
  try {
    return std::forward<Body>(body)(*db);
  } catch (const sqlite::Error& e) {
    throw CommandError::from_database(e);
  }
}

// How long a read waits for the writer. Storing a span or an edit holds it for a few ms; a holder
// that keeps it longer is a long write (a re-match, an import, a delete of many rows).
constexpr std::chrono::milliseconds kWaitForWriter{20};

// Runs `body(connection)` so that no long write holds it up: on the writer's connection when that is
// free within kWaitForWriter (its page cache stays warm across the commits it makes itself, where a
// reader's is dropped at every commit of another connection), else on a reader of its own in one read
// transaction, which answers from the last committed state; through the database lock as with_db
// when there are no readers (an in-memory database). A database error is a `CommandError`.
template <class Body>
auto with_read_db(const shell::AppHandle& app, Body&& body) {
  auto& state = app.state<AppState>();
  if (!state.reads.available()) return with_db(app, std::forward<Body>(body));
  try {
    if (auto writer = state.db.try_lock_for(kWaitForWriter)) return std::forward<Body>(body)(**writer);
    auto reader = state.reads.acquire();
    sqlite::Transaction read(*reader);
    if constexpr (std::is_void_v<decltype(body(*reader))>) {
      std::forward<Body>(body)(*reader);
      read.commit();
    } else {
      auto result = std::forward<Body>(body)(*reader);
      read.commit();
      return result;
    }
  } catch (const sqlite::Error& e) {
    throw CommandError::from_database(e);
  }
}

}  // namespace ostrel::commands::select_commands
