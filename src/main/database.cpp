#include "main/database.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/outside_settings.hpp"

namespace ostrel::app {
namespace {

const char* non_empty(const char* v) { return v && *v ? v : nullptr; }

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

DamagedDatabaseError::DamagedDatabaseError(const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error("The database file " + file.string() + " is damaged (" + reason +
                         "). Ostrel does not start on it and has left it as it is. To start afresh, move it "
                         "aside (together with any " +
                         file.filename().string() + "-wal and " + file.filename().string() +
                         "-shm beside it) and start Ostrel again; to go on with your data, then import a "
                         "database you exported earlier.") {}

bool is_damaged_database(const sqlite::Error& error) {
  const int primary = error.code() & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::filesystem::path data_dir_location(const OutsideSettings& settings, const EnvLookup& env) {
  if (auto over = settings.override_of(outside::kDataDir)) return std::filesystem::absolute(*over).lexically_normal();
  if (const char* xdg = non_empty(env("XDG_DATA_HOME")); xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / kBundleIdentifier;
  }
  const char* home = non_empty(env("HOME"));
  if (!home) {
    if (const passwd* pw = getpwuid(getuid())) home = non_empty(pw->pw_dir);
  }
  if (!home) throw DataDirError("Couldn't find app_local_data_dir");
  return std::filesystem::path(home) / ".local" / "share" / kBundleIdentifier;
}

void ensure_private_directory(const std::filesystem::path& dir, bool tighten_existing) {
  // Walk down from the root so each missing level is made with 0700 before the umask: the
  // data directory holds the user's whole activity history.
  std::filesystem::path current;
  for (const auto& part : dir) {
    current /= part;
    if (part.empty() || part == "/") continue;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
      throw DataDirError("Could not create the data directory " + dir.string() + ": " + errno_text(errno));
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    throw DataDirError("Could not create the data directory " + dir.string() + ": " + errno_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) throw DataDirError("The data directory " + dir.string() + " is not a directory");
  if (tighten_existing && (st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    throw DataDirError("Could not make the data directory " + dir.string() + " private: " + errno_text(errno));
  }
}

std::filesystem::path resolve_data_dir(const OutsideSettings& settings) {
  auto dir = data_dir_location(settings, [](const char* name) -> const char* { return std::getenv(name); });
  ensure_private_directory(dir, /*tighten_existing=*/!settings.override_of(outside::kDataDir));
  return dir;
}

sqlite::Connection open_database(const std::filesystem::path& data_dir,
                                 const std::vector<migrations::MigrationEntry>& migrations) {
  // An absolute path, so that with URI names allowed a directory named like "file:..." is still
  // read as a plain file name.
  auto path = std::filesystem::absolute(data_dir / kDatabaseFileName);
  try {
    auto conn = sqlite::Connection::open(path.string(), sqlite::kDefaultOpenFlags, 5000);
    // Before WAL mode starts: SQLite gives the -wal and -shm files the database file's mode.
    ::chmod(path.c_str(), 0600);
    migrations::bring_to_latest(conn, migrations);
    return conn;
  } catch (const sqlite::Error& e) {
    if (is_damaged_database(e)) throw DamagedDatabaseError(path, e.what());
    throw;
  }
}

sqlite::Connection open_database(const std::filesystem::path& data_dir) {
  return open_database(data_dir, migrations::embedded_migrations());
}

void check_database_file(const std::filesystem::path& data_dir) {
  const auto path = std::filesystem::absolute(data_dir / kDatabaseFileName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  try {
    // Without SQLITE_OPEN_CREATE and with no write: the file stays as it is.
    auto conn = sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    sqlite::Transaction read(conn);
    conn.execute_batch("SELECT COUNT(*) FROM sqlite_schema");
  } catch (const sqlite::Error& e) {
    if (is_damaged_database(e)) throw DamagedDatabaseError(path, e.what());
  }
}

void swap_database(AppState& state, sqlite::Connection conn) {
  auto db = state.db.lock();
  *db = std::move(conn);  // closes the placeholder
  state.reads.follow(*db);
}

}  // namespace ostrel::app
