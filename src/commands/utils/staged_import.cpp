// A database file chosen for import, made safe to restore from. The file is copied into a private
// staging file and brought to the latest level there; then only the columns our migrations know,
// of the tables they know, are copied from it into a second staging file that our own migrations
// built. What the live database receives is therefore our schema with the chosen file's rows:
// no trigger, view, index or column of the file's own, and only values our row readers can read.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/local_time.hpp"
#include "base/migrations.hpp"
#include "base/own_files.hpp"
#include "commands/utils/utils.hpp"

namespace ostrel::commands::utils {
namespace {

constexpr std::string_view kStagingPrefix = own_files::kStagingPrefix;
constexpr const char* kChosenSchema = "chosen";  // the chosen file's copy, attached to the fresh one

std::string sql_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// What our row readers accept in a column, by the type our migrations declare for it. Booleans are
// integers; instants are texts in the stored-instant form; a column without a type that refers
// to another table holds that table's integer id.
struct Column {
  std::string name;
  const char* storage = nullptr;  // "integer" or "text"; none: not checked
  bool instant = false;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
};

Column column_of(std::string name, std::string declared, bool refers) {
  declared = ascii_lower(declared);
  Column c{std::move(name)};
  if (declared == "integer" || declared == "boolean" || (declared.empty() && refers)) c.storage = "integer";
  if (declared == "text" || declared == "date" || declared == "datetime") c.storage = "text";
  c.instant = declared == "datetime";
  return c;
}

// The tables our migrations build, with their columns, in name order.
std::vector<Table> our_tables(sqlite::Connection& fresh) {
  std::vector<Table> tables;
  auto names = fresh.prepare(
      "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' ORDER BY name");
  while (names.step()) tables.push_back(Table{names.column_text(0), {}});
  for (auto& t : tables) {
    auto refs = fresh.prepare("SELECT \"from\" FROM pragma_foreign_key_list(?1, 'main')");
    refs.bind(1, t.name);
    std::vector<std::string> referring;
    while (refs.step()) referring.push_back(ascii_lower(refs.column_text(0)));
    auto cols = fresh.prepare("SELECT name, type FROM pragma_table_info(?1, 'main') ORDER BY cid");
    cols.bind(1, t.name);
    while (cols.step()) {
      std::string name = cols.column_text(0);
      bool refers = std::find(referring.begin(), referring.end(), ascii_lower(name)) != referring.end();
      t.columns.push_back(column_of(name, cols.column_text(1), refers));
    }
  }
  return tables;
}

// Nothing of the chosen file's own may run: a trigger would fire during its migration or on the
// live data later, a view would stand in the live schema. Our databases have neither.
void refuse_own_objects(sqlite::Connection& copy) {
  auto st = copy.prepare("SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') ORDER BY type, name");
  if (st.step())
    throw CommandError("The chosen database carries a " + st.column_text(0) + " of its own (\"" + st.column_text(1) +
                       "\"); a database of this program has none, so it was not imported");
}

// Every table and column we copy must be in the chosen file, as an ordinary table.
void check_chosen_has(sqlite::Connection& fresh, const Table& t, bool& has_rowid) {
  auto kind = fresh.prepare("SELECT type, wr FROM pragma_table_list WHERE schema = ?1 AND name = ?2 COLLATE NOCASE");
  kind.bind_all(kChosenSchema, t.name);
  if (!kind.step()) throw CommandError("The chosen database has no table \"" + t.name + "\"; it was not imported");
  if (kind.column_text(0) != "table")
    throw CommandError("In the chosen database \"" + t.name + "\" is a " + kind.column_text(0) +
                       ", not a table; it was not imported");
  has_rowid = kind.column_int64(1) == 0;
  std::vector<std::string> present;
  auto cols = fresh.prepare("SELECT name FROM pragma_table_info(?1, ?2)");
  cols.bind_all(t.name, kChosenSchema);
  while (cols.step()) present.push_back(ascii_lower(cols.column_text(0)));
  for (const auto& c : t.columns) {
    if (std::find(present.begin(), present.end(), ascii_lower(c.name)) == present.end())
      throw CommandError("The chosen database's table \"" + t.name + "\" has no column \"" + c.name +
                         "\"; it was not imported");
  }
}

bool chosen_has_table(sqlite::Connection& fresh, const std::string& name) {
  auto st = fresh.prepare("SELECT 1 FROM pragma_table_list WHERE schema = ?1 AND name = ?2 AND type = 'table'");
  st.bind_all(kChosenSchema, name);
  return st.step();
}

// Replaces the fresh database's rows (the seed catalogue) with the chosen file's, table by table,
// in one transaction. Row order is kept, and so are the AUTOINCREMENT counters, so ids that were
// given out once are not given out again.
void copy_known_columns(sqlite::Connection& fresh, const std::vector<Table>& tables) {
  sqlite::Transaction tx(fresh, "BEGIN IMMEDIATE");
  for (const auto& t : tables) {
    bool has_rowid = true;
    check_chosen_has(fresh, t, has_rowid);
    std::string cols;
    for (const auto& c : t.columns) cols += (cols.empty() ? "" : ", ") + sql_name(c.name);
    fresh.execute_batch("DELETE FROM main." + sql_name(t.name));
    try {
      fresh.execute_batch("INSERT INTO main." + sql_name(t.name) + " (" + cols + ") SELECT " + cols + " FROM " +
                          kChosenSchema + "." + sql_name(t.name) + (has_rowid ? " ORDER BY rowid" : ""));
    } catch (const sqlite::Error& e) {
      throw CommandError("The rows of table \"" + t.name +
                         "\" in the chosen database do not fit this program's schema (" + e.what() +
                         "); it was not imported");
    }
  }
  // After the rows, which made counters of their own: SQLite never hands out an id below a
  // table's largest, so a counter behind its table's rows cannot cause a clash.
  fresh.execute_batch("DELETE FROM main.sqlite_sequence");
  if (chosen_has_table(fresh, "sqlite_sequence")) {
    fresh.execute_batch(
        "INSERT INTO main.sqlite_sequence (name, seq) SELECT s.name, max(s.seq) FROM chosen.sqlite_sequence AS s "
        "JOIN main.sqlite_schema AS m ON m.type = 'table' AND m.name = s.name WHERE typeof(s.seq) = 'integer' "
        "GROUP BY s.name ORDER BY min(s.rowid)");
  }
  tx.commit();
}

void refuse_unreadable(const std::string& table, const std::string& column, const std::string& what) {
  throw CommandError("The chosen database holds values this program cannot read: " + table + "." + column + " " + what +
                     "; it was not imported");
}

// Every value our readers will meet: the storage class each column needs, and stored instants
// that parse. One pass over each table for the classes; a second only to name what is wrong.
void check_readable(sqlite::Connection& fresh, const std::vector<Table>& tables) {
  for (const auto& t : tables) {
    std::vector<const Column*> typed;
    std::string sums;
    for (const auto& c : t.columns) {
      if (!c.storage) continue;
      typed.push_back(&c);
      sums += (sums.empty() ? "" : ", ") + std::string("total(typeof(") + sql_name(c.name) + ") NOT IN ('" + c.storage +
              "', 'null'))";
    }
    if (!typed.empty()) {
      auto counts = fresh.prepare("SELECT " + sums + " FROM main." + sql_name(t.name));
      counts.step();
      for (size_t i = 0; i < typed.size(); ++i) {
        if (counts.column_double(static_cast<int>(i)) == 0) continue;
        const Column& c = *typed[i];
        std::string kind = "typeof(" + sql_name(c.name) + ")";
        auto found = fresh.prepare("SELECT " + kind + " FROM main." + sql_name(t.name) + " WHERE " + kind +
                                   " NOT IN ('" + c.storage + "', 'null') LIMIT 1");
        found.step();
        refuse_unreadable(t.name, c.name,
                          "holds " + found.column_text(0) + " values where " + c.storage + " is expected");
      }
    }
    // The readers of instants (trigger pages, timeline, re-matching, crash export) fail on a NULL
    // as on a text that does not parse.
    for (const auto& c : t.columns) {
      if (!c.instant) continue;
      auto values = fresh.prepare("SELECT " + sql_name(c.name) + " FROM main." + sql_name(t.name));
      while (values.step()) {
        if (values.column_is_null(0)) refuse_unreadable(t.name, c.name, "holds NULL where a date and time is expected");
        if (!local_time::parse_stored_instant(values.column_text(0)))
          refuse_unreadable(t.name, c.name, "holds \"" + values.column_text(0) + "\", which is not a date and time");
      }
    }
  }
}

// A private (0600) file for staging, in `dir`.
std::filesystem::path make_staging_file(const std::filesystem::path& dir) {
  std::string pattern = (dir / (std::string(kStagingPrefix) + "XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw CommandError::from_io(std::error_code(errno, std::generic_category()));
  ::close(fd);
  return pattern;
}

void remove_with_companions(const std::filesystem::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix, ec);
}

// The chosen file opened read-only (it is neither created nor changed) and checked to be an SQLite
// database of a level this program can read.
sqlite::Connection open_chosen(const std::filesystem::path& file) {
  // An empty file opens as an empty database; importing it would wipe everything, so only a
  // regular file with SQLite's header counts as a database.
  char header[16] = {};
  if (ChosenFileReader(file).read_start(header, sizeof header) != sizeof header ||
      std::memcmp(header, "SQLite format 3", 16) != 0)
    throw sqlite::Error(SQLITE_NOTADB, sqlite3_errstr(SQLITE_NOTADB));
  auto peer = sqlite::Connection::open(file.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  // Reading the schema makes SQLite check the header and the first page.
  peer.prepare("SELECT count(*) FROM sqlite_schema;").step();
  int64_t level = peer.user_version();
  size_t latest = migrations::embedded_migrations().size();
  if (level < 0 || static_cast<uint64_t>(level) > latest)
    throw CommandError("The chosen database has schema level " + std::to_string(level) +
                       ", which this version cannot read (it reads levels up to " + std::to_string(latest) + ")");
  return peer;
}

}  // namespace

StagedImport::StagedImport(const std::filesystem::path& file, const std::filesystem::path& work_dir,
                           int64_t page_size) {
  try {
    auto peer = open_chosen(file);

    // The chosen file's copy, checked and brought up to date apart from everything else.
    copy_path_ = make_staging_file(work_dir);
    {
      auto copy = sqlite::Connection::open(copy_path_.string(), kChosenFileFlags);
      backup_database(peer, copy);
      std::string verdict = "no answer";
      {
        auto check = copy.prepare("PRAGMA quick_check;");
        if (check.step()) verdict = check.column_text(0);
      }
      if (verdict != "ok") throw CommandError("The chosen database is damaged: " + verdict);
      refuse_own_objects(copy);
      // Only the schema level: the copy's rows are read once, table by table, so it needs none of
      // the lookup indexes (which would fail on a file that lacks a column they cover, before the
      // check below could say which).
      migrations::apply_pending_migrations(migrations::embedded_migrations(), copy);
    }

    // The database that goes live: built by our migrations with the live page size (an online
    // backup into the live database cannot change its page size), then filled from the copy.
    path_ = make_staging_file(work_dir);
    conn_ = sqlite::Connection::open(path_.string(), kChosenFileFlags);
    if (page_size > 0) conn_.execute_batch("PRAGMA page_size = " + std::to_string(page_size));
    migrations::bring_to_latest(conn_);
    // A private file that is dropped on any failure: a rollback journal, which holds only the few
    // pages of the seed catalogue, instead of a log that would grow to a second copy of the data.
    conn_.execute_batch("PRAGMA journal_mode = DELETE");
    // The copy fills every table and index at once; a larger page cache keeps their pages from
    // being written out and read back many times.
    conn_.execute_batch("PRAGMA cache_size = -65536");
    auto tables = our_tables(conn_);
    // Rows go in table by table, so links may arrive before what they link to.
    conn_.execute_batch("PRAGMA foreign_keys = OFF");
    conn_.prepare(std::string("ATTACH DATABASE ?1 AS ") + kChosenSchema).bind(1, copy_path_.string()).run();
    copy_known_columns(conn_, tables);
    conn_.execute_batch(std::string("DETACH DATABASE ") + kChosenSchema);
    remove_with_companions(copy_path_);
    copy_path_.clear();
    check_readable(conn_, tables);
    conn_.execute_batch("PRAGMA foreign_keys = ON");
  } catch (const sqlite::Error& e) {
    remove_files();
    throw CommandError::from_database(e);
  } catch (const migrations::MigrationError& e) {
    remove_files();
    // The user chose this file, so the text says what in it could not be brought up to date.
    std::string text = e.what();
    try {
      std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
      text += std::string(": ") + cause.what();
    }
    throw CommandError(text);
  } catch (...) {
    remove_files();
    throw;
  }
}

StagedImport::~StagedImport() { remove_files(); }

void StagedImport::remove_files() {
  conn_ = sqlite::Connection();
  for (auto* p : {&copy_path_, &path_}) {
    if (p->empty()) continue;
    remove_with_companions(*p);
    p->clear();
  }
}

void remove_leftover_imports(const std::filesystem::path& data_dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir, ec)) {
    if (entry.path().filename().string().starts_with(kStagingPrefix) && entry.is_regular_file(ec))
      std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace ostrel::commands::utils
