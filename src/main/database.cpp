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
  auto conn = sqlite::Connection::open(path.string(), sqlite::kDefaultOpenFlags, 5000);
  // Before WAL mode starts: SQLite gives the -wal and -shm files the database file's mode.
  ::chmod(path.c_str(), 0600);
  migrations::bring_to_latest(conn, migrations);
  return conn;
}

sqlite::Connection open_database(const std::filesystem::path& data_dir) {
  return open_database(data_dir, migrations::embedded_migrations());
}

void swap_database(AppState& state, sqlite::Connection conn) {
  auto db = state.db.lock();
  *db = std::move(conn);  // closes the placeholder
}

}  // namespace ostrel::app
