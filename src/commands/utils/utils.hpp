#pragma once
// Commands that act on files and on the system: database export and import, the crash-record
// export, the data-collection switch, the window-observation permission, and opening web links.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/sqlite.hpp"
#include "commands/command_table.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::utils {

// export_database, import_database, export_panics, set_is_data_collection_enabled,
// check_accessibility_permission, request_accessibility_permission, open_url.
void register_commands(CommandTable& table);
// The two halves of it: the file commands and the system commands.
void register_file_commands(CommandTable& table);
void register_system_commands(CommandTable& table);

// A path as text for the web user interface; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Copies the whole "main" database of `from` into `to` with SQLite's online backup, 100 pages a
// step. A busy or locked report ends the copy with that error at once, unless `busy_retries` allows
// more tries (each after a pause of 100 ms). On failure the destination is as it was.
void backup_database(sqlite::Connection& from, sqlite::Connection& to, int busy_retries = 0);

// A chosen or staged file is a path, never a URI: SQLite would otherwise read options from a name
// that begins with "file:".
constexpr int kChosenFileFlags = sqlite::kDefaultOpenFlags & ~SQLITE_OPEN_URI;

// Refuses (CommandError) a chosen file that is one of the program's own in its data directory
// (own_files::own_file_problem): a command neither overwrites nor reads back the live database,
// its journals, the settings, the bridge's token or the instance lock, under any name or link.
void refuse_own_file(const shell::AppHandle& app, const std::filesystem::path& path);

// Writes a chosen file through a temporary file in its folder, renamed over it once `write` has
// filled it (SQLite may write the path, or the descriptor may be written; it is synced after), so
// a failure leaves the target as it was. Refuses (CommandError) one of the program's own files and
// a target that exists but is not a regular file. A new file is made private (0600), a replaced
// one keeps its mode. A file that cannot be created in the target's folder fails with
// `cannot_create` when given, else with the system's text.
void write_chosen_file(const shell::AppHandle& app, const std::filesystem::path& target,
                       const std::function<void(const std::filesystem::path& temp, int fd)>& write,
                       const char* cannot_create = nullptr);

// A chosen file opened for reading without waiting (a named pipe would wait for a writer), kept
// only when what was opened is a regular file; otherwise CommandError names what it is. A file
// that cannot be opened fails as SQLite fails to open it ("unable to open database file").
class ChosenFileReader {
 public:
  explicit ChosenFileReader(const std::filesystem::path& path);
  ~ChosenFileReader();
  ChosenFileReader(const ChosenFileReader&) = delete;
  ChosenFileReader& operator=(const ChosenFileReader&) = delete;
  // Reads up to `size` bytes from the start of the file; answers how many there were.
  size_t read_start(char* buffer, size_t size) const;

 private:
  int fd_ = -1;
};

// A database file chosen for import, made ready to restore from in private staging files
// (".import-*", mode 0600) in `work_dir`. The file is opened read-only (refused unless it is a
// regular file) and checked, copied and
// brought to the latest level; then the columns of our own tables are copied from that copy into a
// database our migrations built with the live page size (an online backup into the live database
// cannot change its page size), and every value is checked to be readable by our row readers.
// Refuses (CommandError naming what is wrong) a file that is not an SQLite database, fails its
// integrity check, was written at a level above this program's, cannot be migrated, carries a
// trigger or view, lacks a table or column of ours, or holds values of the wrong kind. The staging
// files are removed when the object goes, or at once on a refusal.
class StagedImport {
 public:
  StagedImport(const std::filesystem::path& file, const std::filesystem::path& work_dir, int64_t page_size);
  ~StagedImport();
  StagedImport(const StagedImport&) = delete;
  StagedImport& operator=(const StagedImport&) = delete;
  // The database to restore from.
  sqlite::Connection& connection() { return conn_; }

 private:
  void remove_files();
  std::filesystem::path copy_path_;  // the chosen file's migrated copy, while it is read
  std::filesystem::path path_;
  sqlite::Connection conn_;
};

// Removes the staging files an interrupted import left in the data directory. Call it while this
// instance holds the directory's lock, before any import can run.
void remove_leftover_imports(const std::filesystem::path& data_dir);

// One stored crash record as the export writes it.
struct Panic {
  int64_t id = 0;
  std::string text;
  std::string timestamp;  // RFC 3339 in UTC with "Z"
};
// Reads every crash record, newest first (caller holds the lock). A NULL or unreadable timestamp
// fails with a database error.
std::vector<Panic> read_panics(sqlite::Connection& db);
// The export file's content: a pretty JSON array, two spaces per level, keys id, text, timestamp.
std::string panics_json(const std::vector<Panic>& panics);

// Why `text` is not a web address that `open_url` may hand to the opener, or none when it is one:
// an absolute http or https URL with a host, without white space or control characters.
std::optional<std::string> web_url_problem(std::string_view text);

}  // namespace ostrel::commands::utils
