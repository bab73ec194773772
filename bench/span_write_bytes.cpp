// Bytes written to disk per recorded span: 500 spans recorded by the tracker into a database file
// set up as start-up sets it up, each in its own transaction, counting every byte the process
// hands to the file system while they are written (the write-ahead log, and the checkpoints that
// copy its pages into the database, including a final one for the pages still waiting in the
// log). Once on a fresh database and once after a year of heavy use, where the indexes the writes
// touch are large. Prints the goal beside each figure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/migrations.hpp"
#include "gen/span_feed.hpp"
#include "gen/temp_db.hpp"
#include "gen/year_of_data.hpp"

namespace {

using namespace ostrel;

constexpr int kSpans = 500;
constexpr int kBatches = 5;
constexpr double kGoalBytesPerSpan = 40 * 1024;

// What this process has passed to write calls so far ("wchar" of /proc/self/io).
int64_t bytes_written_so_far() {
  std::ifstream in("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (in >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

// Median bytes per span over five batches of 500 spans, recorded one batch after the other into
// the same database.
double bytes_per_span(bool year_of_data) {
  auto path = bench::temp_db(year_of_data ? "year.sqlite3" : "fresh.sqlite3");
  auto conn = sqlite::Connection::open(path.string());
  migrations::bring_to_latest(conn);
  if (year_of_data) {
    bench::YearOfDataOptions options;
    options.triggers = 200'000;
    options.keyword_links = 160'000;
    options.focus_marks = 20'000;
    options.uncategorized = 40'000;
    bench::generate_year_of_data(conn, options);
    conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  bench::SpanFeed feed(std::move(conn));
  std::vector<double> batches;
  for (int b = 0; b < kBatches; ++b) {
    const int64_t before = bytes_written_so_far();
    for (int i = 0; i < kSpans; ++i) feed.next();
    feed.state().db.lock()->execute_batch("PRAGMA wal_checkpoint(PASSIVE)");
    batches.push_back(static_cast<double>(bytes_written_so_far() - before) / kSpans);
  }
  std::filesystem::remove_all(path.parent_path());
  std::sort(batches.begin(), batches.end());
  return batches[batches.size() / 2];
}

}  // namespace

int main() {
  setenv("TZ", "Europe/Berlin", 0);
  tzset();
  for (bool year : {false, true}) {
    const double bytes = bytes_per_span(year);
    std::printf(
        "bytes written per span, one transaction each (%s, median of %d x %d spans): %.0f B = %.1f KB"
        "   goal: <= %.1f KB %s\n",
        year ? "after a year of data" : "fresh database", kBatches, kSpans, bytes, bytes / 1024,
        kGoalBytesPerSpan / 1024, bytes <= kGoalBytesPerSpan ? "[met]" : "[MISSED]");
  }
  return 0;
}
