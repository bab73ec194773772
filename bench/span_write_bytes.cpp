// Bytes written to disk per recorded span: 500 spans recorded by the tracker into a database file
// set up as start-up sets it up, with the span journal start-up opens beside it, counting every
// byte the process hands to the file system while they are written (the journal's appends, the
// folds' write-ahead log, and the checkpoints that copy its pages into the database, including a
// final one for the pages still waiting in the log). Once on a fresh database and once after a
// year of heavy use, where the indexes the writes touch are large. Prints the goal beside each
// figure, and how much of it the journal's appends are.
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
#include "tracker/span_journal.hpp"

namespace {

using namespace ostrel;

constexpr int kSpans = 500;
constexpr int kBatches = 5;
constexpr double kGoalBytesPerSpan = 5 * 1024;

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

struct Figures {
  double bytes_per_span = 0;
  double journal_bytes_per_span = 0;
  uint64_t folds_per_batch = 0;
};

// Median bytes per span over five batches of 500 spans, recorded one batch after the other into
// the same database; the spans still waiting at the end of a batch are folded within it.
Figures bytes_per_span(bool year_of_data) {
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
  auto journal = tracker::SpanJournal::open(path.parent_path() / tracker::kSpanJournalFileName, conn);
  bench::SpanFeed feed(std::move(conn));
  tracker::attach_span_journal(feed.state(), journal);
  std::vector<double> batches;
  Figures figures;
  for (int b = 0; b < kBatches; ++b) {
    const int64_t before = bytes_written_so_far();
    const auto counts_before = journal->counts();
    for (int i = 0; i < kSpans; ++i) feed.next();
    feed.state().db.lock()->execute_batch("PRAGMA wal_checkpoint(PASSIVE)");
    batches.push_back(static_cast<double>(bytes_written_so_far() - before) / kSpans);
    const auto counts = journal->counts();
    if (counts.appends - counts_before.appends != kSpans) std::fprintf(stderr, "a span missed the journal\n");
    figures.journal_bytes_per_span = static_cast<double>(counts.appended_bytes - counts_before.appended_bytes) / kSpans;
    figures.folds_per_batch = counts.folds - counts_before.folds;
  }
  std::filesystem::remove_all(path.parent_path());
  std::sort(batches.begin(), batches.end());
  figures.bytes_per_span = batches[batches.size() / 2];
  return figures;
}

}  // namespace

int main() {
  setenv("TZ", "Europe/Berlin", 0);
  tzset();
  for (bool year : {false, true}) {
    const Figures f = bytes_per_span(year);
    std::printf(
        "bytes written per span (%s, median of %d x %d spans): %.0f B = %.1f KB   goal: <= %.1f KB"
        "   (journal appends %.0f B per span, %llu folds per %d spans)\n",
        year ? "after a year of data" : "fresh database", kBatches, kSpans, f.bytes_per_span, f.bytes_per_span / 1024,
        kGoalBytesPerSpan / 1024, f.journal_bytes_per_span, static_cast<unsigned long long>(f.folds_per_batch), kSpans);
  }
  return 0;
}
