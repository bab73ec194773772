// Interim entry until the shell is wired: opens or creates the database in the data directory,
// brings it to the latest schema level, and says so.
#include <iostream>

#include "base/migrations.hpp"
#include "main/database.hpp"
#include "main/error_report.hpp"

int main() {
  try {
    // The migration list comes first: a broken list ends the process before anything is opened.
    auto migrations = ostrel::migrations::embedded_migrations();
    auto dir = ostrel::app::resolve_data_dir();
    auto db = ostrel::app::open_database(dir, migrations);
    std::cout << "Database ready: " << (dir / ostrel::app::kDatabaseFileName).string() << " (schema level "
              << db.user_version() << ")\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "Error: " << ostrel::app::describe_error(e) << "\n";
    return 1;
  }
}
