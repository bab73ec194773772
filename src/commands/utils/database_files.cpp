// Database export and import through SQLite's online backup, and the crash-record export.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/local_time.hpp"
#include "commands/rows.hpp"
#include "commands/select_commands/query_support.hpp"
#include "commands/utils/editing_support.hpp"
#include "commands/utils/utils.hpp"

namespace ostrel::commands::utils {
namespace {

using select_commands::with_db;
using select_commands::with_read_db;

int64_t pragma_value(sqlite::Connection& db, const std::string& name) {
  auto st = db.prepare("PRAGMA " + name + ";");
  return st.step() ? st.column_int64(0) : 0;
}

std::error_code last_os_error() { return std::error_code(errno, std::generic_category()); }

// The dialog waits for the user; it is shown while no lock is held.
std::optional<std::filesystem::path> ask_save_path(const shell::AppHandle& app) {
  return or_command_error([&] { return app.dialogs().save_file(shell::FileDialogOptions{}); });
}

Result export_database(const shell::AppHandle& app, const Args&) {
  auto path = ask_save_path(app);
  if (!path) return nullptr;
  // From a reader: the export copies the last committed state and waits for no write.
  write_chosen_file(
      app, *path,
      [&](const std::filesystem::path& temp, int) {
        with_read_db(app, [&](sqlite::Connection& live) {
          auto peer = sqlite::Connection::open(temp.string(), kChosenFileFlags);
          backup_database(live, peer);
        });
      },
      sqlite3_errstr(SQLITE_CANTOPEN));
  return path_text(*path);
}

Result import_database(const shell::AppHandle& app, const Args&) {
  auto path = or_command_error([&] { return app.dialogs().open_file(shell::FileDialogOptions{}); });
  if (!path) return nullptr;
  refuse_own_file(app, *path);
  int64_t page_size = with_db(app, [](sqlite::Connection& live) { return pragma_value(live, "page_size"); });
  // Checked and migrated apart from the live data, so a refused or broken file changes nothing.
  auto work_dir = app.data_dir().empty() ? std::filesystem::temp_directory_path() : app.data_dir();
  StagedImport staged(*path, work_dir, page_size);
  with_db(app, [&](sqlite::Connection& live) { backup_database(staged.connection(), live, /*busy_retries=*/2); });
  // The matcher still holds the previous catalogue's ids; the tracker would write them into the
  // restored data.
  rebuild_matcher(app);
  try {
    app.emit("newWindowData");
  } catch (const shell::Error&) {
    // Only a refresh signal: the import itself has succeeded, and the page reloads its data later.
  }
  return path_text(*path);
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CommandError::from_io(last_os_error());
    done += static_cast<size_t>(n);
  }
}

Result export_panics(const shell::AppHandle& app, const Args&) {
  auto panics = with_db(app, [](sqlite::Connection& db) { return read_panics(db); });
  if (panics.empty()) return nullptr;
  auto path = ask_save_path(app);
  if (!path) return nullptr;
  auto text = panics_json(panics);
  write_chosen_file(app, *path, [&](const std::filesystem::path&, int fd) { write_all(fd, text); });
  return path_text(*path);
}

}  // namespace

void backup_database(sqlite::Connection& from, sqlite::Connection& to, int busy_retries) {
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!backup) to.throw_last_error(sqlite3_errcode(to.get()));
  int rc;
  int busy = 0;
  for (;;) {
    rc = sqlite3_backup_step(backup, 100);
    if (rc == SQLITE_OK) continue;
    if (rc == SQLITE_BUSY && busy < busy_retries) {
      ++busy;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    break;
  }
  // Finishing early rolls the destination back to its state before the copy.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw sqlite::Error(rc, sqlite3_errstr(rc));
}

std::vector<Panic> read_panics(sqlite::Connection& db) {
  std::vector<Panic> panics;
  auto st = db.prepare("SELECT id, text, timestamp FROM panics ORDER BY id DESC");
  while (st.step()) {
    Panic p;
    p.id = column::i64(st, 0);
    p.text = column::text(st, 1);
    // The column default writes UTC without an offset; a text with one is read as written.
    auto instant = local_time::parse_stored_instant(column::text(st, 2));
    if (!instant) throw sqlite::Error(SQLITE_MISMATCH, "Invalid timestamp at index: 2, name: timestamp");
    p.timestamp = select_commands::instant_json_text(*instant);
    panics.push_back(std::move(p));
  }
  return panics;
}

std::string panics_json(const std::vector<Panic>& panics) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& p : panics) list.push_back({{"id", p.id}, {"text", p.text}, {"timestamp", p.timestamp}});
  return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void register_file_commands(CommandTable& table) {
  add_command(table, "export_database", export_database, Workload::Blocking);
  add_command(table, "import_database", import_database, Workload::Blocking);
  add_command(table, "export_panics", export_panics, Workload::Blocking);
}

void register_commands(CommandTable& table) {
  register_file_commands(table);
  register_system_commands(table);
}

}  // namespace ostrel::commands::utils
