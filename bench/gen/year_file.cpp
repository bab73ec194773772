/*
 * Resolves a benchmark file path from the environment and opens that file, filling it with
 * generated data only when its triggers table is empty; an empty variable counts as unset.
 */
#include "gen/year_file.hpp"

#include <cstdlib>

#include "base/migrations.hpp"
#include "gen/year_of_data.hpp"
#include "gen/years_of_data.hpp"

namespace ostrel::bench {

std::string year_file_path(const char* env_name, const std::string& fallback) {
  const char* env = std::getenv(env_name);
  return env && *env ? env : fallback;
}

sqlite::Connection open_year_file(const std::string& path, bool* generated, int years) {
  auto conn = sqlite::Connection::open(path);
  migrations::bring_to_latest(conn);
  int64_t n = 0;
  {
    auto st = conn.prepare("SELECT COUNT(*) FROM triggers");
    st.step();
    n = st.column_int64(0);
  }
  if (n == 0) {
    if (years > 1) generate_years_of_data(conn, 2025, years);
    else generate_year_of_data(conn);
    // Moves the write-ahead log into the main file, so the file alone holds the data.
    conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  if (generated) *generated = n == 0;
  return conn;
}

}  // namespace ostrel::bench
