#pragma once
// The database file of the application data directory: where the directory is, opening and
// migrating ".sqlite3", and moving the migrated connection into the shared state.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/migrations.hpp"
#include "base/outside_settings.hpp"
#include "base/own_files.hpp"
#include "base/sqlite.hpp"
#include "state/app_state.hpp"

namespace ostrel::app {

inline constexpr const char* kBundleIdentifier = "net.fernwhirl.Ostrel";
inline constexpr const char* kDatabaseFileName = own_files::kDatabase.data();

class DataDirError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The database file is there but SQLite finds it damaged (cut short, overwritten, not a database):
// the text names the file, says it is left as it is, and what the user can do.
class DamagedDatabaseError : public std::runtime_error {
 public:
  DamagedDatabaseError(const std::filesystem::path& file, const std::string& reason);
};

// Whether SQLite's error says that the database file is damaged or no database at all.
bool is_damaged_database(const sqlite::Error& error);

// Reads one environment variable; absent is `nullptr`.
using EnvLookup = std::function<const char*(const char*)>;

// Where the data lives: the outside settings' data directory (OSTREL_DATA_DIR) when set, else
// $XDG_DATA_HOME/net.fernwhirl.Ostrel (an XDG_DATA_HOME that is not absolute is ignored, as the XDG
// rules say), else ~/.local/share/net.fernwhirl.Ostrel, with XDG_DATA_HOME and HOME read through
// `env`. Throws DataDirError "Couldn't find app_local_data_dir" when there is no home directory to
// go by.
std::filesystem::path data_dir_location(const OutsideSettings& settings, const EnvLookup& env);

// Creates `dir` and its missing parents, each new one with mode 0700. With `tighten_existing`, an
// existing `dir` that is open to others is made private (0700) too; a directory that the user
// named through OSTREL_DATA_DIR is left as it is (it may be shared, such as /tmp).
// Throws DataDirError naming the directory and the reason.
void ensure_private_directory(const std::filesystem::path& dir, bool tighten_existing);

// The data directory of this process (from its outside settings and environment), created if
// missing. The shell puts it into the application context, where `AppHandle::data_dir()` answers
// with it.
std::filesystem::path resolve_data_dir(const OutsideSettings& settings);

// Opens (creating it if missing) the database file ".sqlite3" in `data_dir` with the program's
// open flags and busy timeout, and brings it to the latest schema level with the start-up
// pragmas. The file is private to the user. Throws DamagedDatabaseError for a damaged file (which
// is left as it was), else sqlite::Error or migrations::MigrationError.
sqlite::Connection open_database(const std::filesystem::path& data_dir,
                                 const std::vector<migrations::MigrationEntry>& migrations);
sqlite::Connection open_database(const std::filesystem::path& data_dir);  // the embedded migrations

// Reads the schema of the database file in `data_dir`, if there is one, changing nothing. Throws
// DamagedDatabaseError when SQLite finds the file damaged; other failures are left to the opening.
void check_database_file(const std::filesystem::path& data_dir);

// Drops the placeholder connection of `state.db` and moves `conn` into its place, holding the
// lock only for the exchange.
void swap_database(AppState& state, sqlite::Connection conn);

}  // namespace ostrel::app
