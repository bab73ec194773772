// Closed spans wait in the journal file and are stored together: exactly as direct writes would
// store them, visible to whoever takes the database lock, never twice, and a damaged or cut-short
// file loses only what is damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "base/migrations.hpp"
#include "tracker/span_journal.hpp"
#include "tracker/span_writers.hpp"
#include "tracker/tracker.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace ostrel;
using Strings = std::vector<std::string>;
using tracker::ClosedSpan;
using tracker::SpanJournal;
namespace fs = std::filesystem;

// Dereferences the parsed value unchecked, so every caller passes a fixed text that parses.
local_time::DateTime at(const char* rfc3339) { return *local_time::parse_rfc3339(rfc3339); }

// Builds a closed span of the editor application from two RFC 3339 texts; keyword ids, category
// ids and focus default to an uncategorized, unfocused span.
ClosedSpan span(std::optional<std::string> title, const char* from, const char* to, std::vector<int64_t> keywords = {},
                std::vector<int64_t> categories = {}, bool focus = false) {
  ClosedSpan s;
  s.closing.title = std::move(title);
  s.closing.executable_name = "Editor";
  s.closing.bundle_identifier = "org.example.editor";
  s.closing.date_from = at(from);
  s.closing.date_to = at(to);
  // Seconds are derived from the two instants rather than passed in, so a test span never carries
  // seconds that disagree with them.
  s.closing.seconds = local_time::whole_seconds(s.closing.date_from.instant, s.closing.date_to.instant);
  s.keyword_ids = std::move(keywords);
  s.category_ids = std::move(categories);
  s.focus = focus;
  return s;
}

// Spans of every shape the writers know, with values an encoding could easily bend: no texts,
// an empty title, nanoseconds, local midnight, a change of the UTC offset, two categories.
std::vector<ClosedSpan> varied_spans() {
  std::vector<ClosedSpan> spans;
  // The placeholder has no title, executable name or bundle identifier, so all three texts go
  // through the encoding as nulls.
  ClosedSpan placeholder = span(std::nullopt, "2024-05-01T09:00:00+02:00", "2024-05-01T09:00:12.5+02:00");
  placeholder.closing.executable_name = placeholder.closing.bundle_identifier = std::nullopt;
  spans.push_back(placeholder);
  // An empty title, nanosecond instants on both sides of local midnight, and a URL holding a quote
  // and a newline that the record encoding must escape and restore unchanged.
  ClosedSpan browser = span("", "2024-05-01T23:59:50.123456789+02:00", "2024-05-02T00:00:20.000000001+02:00", {1001},
                            {3}, true);
  browser.closing.url = "https://example.org/a?b=\"c\"\n";
  spans.push_back(browser);
  // The UTC offset changes inside this span: 01:59:50+01:00 is 00:59:50 UTC and 03:00:10+02:00 is
  // 01:00:10 UTC, so it lasts 20 seconds although the wall clock moves by over an hour.
  spans.push_back(span("Zeitplan für März — ünïcödé", "2024-03-31T01:59:50+01:00", "2024-03-31T03:00:10+02:00"));
  // The only span with two categories, 13 and 15, both seeded by the fixture.
  spans.push_back(span("Team Chat", "2024-05-02T10:00:00+02:00", "2024-05-02T10:00:09+02:00", {1003}, {13, 15}, true));
  return spans;
}

// Reads the file in binary mode, so the text comes back byte for byte with no newline translation.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts newline characters, so a torn last record with no newline is not counted as a line.
int64_t lines(const fs::path& path) {
  const std::string text = file_text(path);
  return std::count(text.begin(), text.end(), '\n');
}

// Each test gets a directory named by process id, emptied first in case an earlier run left it,
// with a migrated database and the keywords 1001, 1003 and categories 3, 13, 15 that varied_spans
// refers to.
class SpanJournalTest : public ::testing::Test {
 protected:
  SpanJournalTest() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto db = open_db();
    migrations::bring_to_latest(db);
    db.execute_batch(
        "INSERT INTO keywords(id, keyword) VALUES (1001, 'editor'), (1003, 'chat');"
        "INSERT OR IGNORE INTO categories(id, name) VALUES (3, 'Code'), (13, 'Messaging'), (15, 'Personal');");
  }
  ~SpanJournalTest() override { fs::remove_all(dir); }

  // Each call opens a new connection to the same file, so a reopened connection sees only what was
  // committed.
  sqlite::Connection open_db() { return sqlite::Connection::open((dir / "spans.sqlite3").string()); }
  // Default limits unless a test passes smaller ones; open also reads whatever the file already
  // holds.
  std::shared_ptr<SpanJournal> open_journal(sqlite::Connection& db, tracker::SpanJournalLimits limits = {}) {
    return SpanJournal::open(journal_path, db, limits);
  }

  fs::path dir = fs::temp_directory_path() / ("ostrel-span-journal-" + std::to_string(::getpid()));
  fs::path journal_path = dir / tracker::kSpanJournalFileName;
};

TEST_F(SpanJournalTest, FoldedSpansAreStoredExactlyAsDirectWritesStoreThem) {
  // An in-memory database written by record_span directly gives the rows the journal's fold must
  // reproduce.
  auto direct = sqlite::Connection::open_in_memory();
  migrations::bring_to_latest(direct);
  direct.execute_batch(
      "INSERT INTO keywords(id, keyword) VALUES (1001, 'editor'), (1003, 'chat');"
      "INSERT OR IGNORE INTO categories(id, name) VALUES (3, 'Code'), (13, 'Messaging'), (15, 'Personal');");
  auto db = open_db();
  auto journal = open_journal(db);
  for (const auto& s : varied_spans()) {
    tracker::record_span(direct, s.closing, s.keyword_ids, s.category_ids, s.focus);
    // Appending writes only to the file; the database stays untouched until fold.
    ASSERT_TRUE(journal->append(s));
  }
  // Until the fold the database has nothing of them; the file has one line per span.
  EXPECT_EQ(tracker_test::span_rows(db), Strings{});
  EXPECT_EQ(lines(journal_path), 4);
  // The fold stores every waiting span, then the waiting count drops to zero and the file is
  // emptied.
  ASSERT_TRUE(journal->fold(db));
  EXPECT_EQ(tracker_test::span_rows(db), tracker_test::span_rows(direct));
  EXPECT_EQ(journal->waiting(), 0u);
  EXPECT_EQ(file_text(journal_path), "");

  // The same spans again: each one stored once more, as a second direct write would.
  for (const auto& s : varied_spans()) {
    tracker::record_span(direct, s.closing, s.keyword_ids, s.category_ids, s.focus);
    ASSERT_TRUE(journal->append(s));
  }
  // The second round is stored in full, so sequence numbering continued after the first fold and
  // nothing was taken as already stored.
  ASSERT_TRUE(journal->fold(db));
  EXPECT_EQ(tracker_test::span_rows(db), tracker_test::span_rows(direct));
}

// A child stores spans through the journal and is killed right after the fold's commit, before it
// empties the file; `then_append` spans are appended after the restart.
TEST_F(SpanJournalTest, AKillBetweenTheFoldsCommitAndEmptyingTheFileCountsNothingTwice) {
  const auto spans = varied_spans();
  // The child owns its connection and journal; the parent only waits and then inspects the files.
  pid_t pid = ::fork();
  if (pid == 0) {
    auto db = open_db();
    auto journal = open_journal(db);
    for (const auto& s : spans)
      if (!journal->append(s)) ::_exit(3);
    // Called once a transaction's commit is in the write-ahead log.
    sqlite3_wal_hook(
        db.get(),
        [](void*, sqlite3*, const char*, int) -> int {
          ::kill(::getpid(), SIGKILL);
          ::_exit(4);
        },
        nullptr);
    // The fold's commit reaches the write-ahead log, the hook kills the child, and the step that
    // empties the file never runs.
    journal->fold(db);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by SIGKILL, not an exit code, shows the hook fired and the fold really reached its
  // commit.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  auto db = open_db();
  const Strings committed = tracker_test::span_rows(db);
  ASSERT_EQ(tracker_test::count(db, "triggers"), 4) << "the fold was committed";
  ASSERT_EQ(lines(journal_path), 4) << "and the file still holds its spans";

  testing::internal::CaptureStderr();
  // Opening finds four records whose sequences the database already holds, skips them, reports it
  // once and empties the file.
  auto journal = open_journal(db);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Span journal: skipped 4 spans the database already holds\n");
  EXPECT_EQ(tracker_test::span_rows(db), committed);
  EXPECT_EQ(file_text(journal_path), "");

  // Numbering goes on past the stored spans: the next span is stored, once.
  ASSERT_TRUE(journal->append(spans[0]));
  // 24 is the placeholder's whole seconds counted twice: once from the killed child's fold, once
  // now; a third count would show the skipped records were stored again.
  ASSERT_TRUE(journal->fold(db));
  EXPECT_EQ(tracker_test::count(db, "triggers"), 5);
  EXPECT_EQ(tracker_test::rows(db,
                               "SELECT seconds FROM daily_category_reports WHERE category_id = 0 "
                               "AND date_created = '2024-05-01'"),
            Strings{"24"});
}

TEST_F(SpanJournalTest, ADamagedFileLosesOnlyTheDamagedRecords) {
  const auto spans = varied_spans();
  // Encodes span i under sequence number n, as one newline-terminated line.
  auto record = [&](int64_t n, size_t i) { return tracker::encode_span_record(n, spans[i]) + "\n"; };
  const std::string kept = "Zeitplan für März — ünïcödé";
  // Records skipped as damaged are the only loss in each case; gaps in numbering are accepted, as
  // in 1 then 4, but a number going back is refused.
  struct Case {
    const char* name;
    std::string file;
    Strings stored_titles;
    Strings said;  // lines on standard error, each in part
  } cases[] = {
      {"a torn last record",
       record(1, 2) + record(2, 3) + record(3, 3).substr(0, 40),
       {kept, "Team Chat"},
       {"Span journal: dropped a torn last record (40 bytes, cut short by a crash)\n",
        "Span journal: spans left waiting by the last run: 2, stored now\n"}},
      {"garbage between records",
       record(1, 2) + "{\"n\": 2, \"title\": 7}\n" + "\x01\xff not json\n" + record(4, 3),
       {kept, "Team Chat"},
       {"Span journal: line 2 is no span record (\"title\" is neither text nor null); skipped\n",
        "Span journal: line 3 is no span record (", "Span journal: spans left waiting by the last run: 2"}},
      {"a sequence going back",
       record(5, 2) + record(4, 3),
       {kept},
       {"Span journal: line 2 is no span record (sequence 4 after 5); skipped\n"}},
      {"a record over the line bound",
       record(1, 2) + "{\"n\": 2, \"title\": \"" + std::string(70'000, 'x') + "\"}\n",
       {kept},
       {"Span journal: line 2 is no span record (longer than any record); skipped\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written before the journal is opened, since opening is what reads and stores it.
    std::ofstream(journal_path, std::ios::binary | std::ios::trunc) << c.file;
    auto db = open_db();
    // Every case starts from empty span tables with the span_journal table dropped, so no earlier
    // case affects which records are stored.
    db.execute_batch(
        "DELETE FROM triggers; DELETE FROM uncategorized_triggers; DELETE FROM trigger_keywords; "
        "DELETE FROM focused_triggers; DROP TABLE IF EXISTS span_journal;");
    testing::internal::CaptureStderr();
    auto journal = open_journal(db);
    const std::string said = testing::internal::GetCapturedStderr();
    for (const auto& line : c.said) EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(tracker_test::rows(db, "SELECT title FROM triggers ORDER BY id"), c.stored_titles);
    EXPECT_EQ(file_text(journal_path), "");
    // A new record starts on a line of its own and is stored.
    ASSERT_TRUE(journal->append(spans[0]));
    EXPECT_EQ(lines(journal_path), 1);
    ASSERT_TRUE(journal->fold(db));
    EXPECT_EQ(tracker_test::count(db, "triggers"), static_cast<int64_t>(c.stored_titles.size()) + 1);
  }

  // A file larger than a journal ever grows is set aside unread.
  std::ofstream(journal_path, std::ios::binary | std::ios::trunc) << record(1, 2) << std::string(2000, 'x');
  auto db = open_db();
  tracker::SpanJournalLimits small;
  small.max_file_bytes = 1000;
  testing::internal::CaptureStderr();
  auto journal = open_journal(db, small);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("it was set aside unread as " + journal_path.string() + ".refused"),
      std::string::npos);
  // The refused file keeps every byte, and a new empty journal takes its place.
  EXPECT_EQ(fs::file_size(journal_path.string() + ".refused"), record(1, 2).size() + 2000);
  EXPECT_EQ(file_text(journal_path), "");
}

TEST_F(SpanJournalTest, AFailedFoldKeepsTheSpansWaitingAndAFailedAppendWritesNothingToTheFile) {
  const auto spans = varied_spans();
  auto db = open_db();
  auto journal = open_journal(db);
  ASSERT_TRUE(journal->append(spans[1]));
  ASSERT_TRUE(journal->append(spans[3]));
  // Both spans appended have keywords, so this trigger makes every fold fail part-way.
  db.execute_batch("CREATE TRIGGER refuse BEFORE INSERT ON trigger_keywords BEGIN SELECT RAISE(ABORT, 'no room'); END");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(journal->fold(db));
  // The second failure writes no further message to standard error.
  EXPECT_FALSE(journal->fold(db));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Span journal: could not store 2 waiting spans (no room); they wait and are tried again\n")
      << "said once";
  EXPECT_EQ(journal->waiting(), 2u);
  EXPECT_EQ(tracker_test::span_rows(db), Strings{});
  ASSERT_TRUE(journal->deadline().has_value());
  // After a failure the next attempt is set more than nine minutes ahead, so the tracker does not
  // retry at once.
  EXPECT_GT(*journal->deadline(), std::chrono::steady_clock::now() + std::chrono::minutes(9)) << "no busy retries";

  db.execute_batch("DROP TRIGGER refuse");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(journal->fold(db));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Span journal: stored the 2 waiting spans\n");
  // The empty title is the browser span; both spans are stored in append order.
  EXPECT_EQ(tracker_test::rows(db, "SELECT title FROM triggers ORDER BY id"), (Strings{"", "Team Chat"}));

  // What the file cannot take is refused whole and leaves the file as it was.
  ClosedSpan not_utf8 = spans[0];
  // A lone 0xE9 byte is not valid UTF-8.
  not_utf8.closing.title = std::string("caf\xe9");
  ClosedSpan too_long = spans[0];
  // 70,000 characters exceed the line bound that reading enforces.
  too_long.closing.title = std::string(70'000, 'x');
  EXPECT_FALSE(journal->append(not_utf8));
  EXPECT_FALSE(journal->append(too_long));
  // Both refusals leave nothing waiting and the file untouched.
  EXPECT_EQ(journal->waiting(), 0u);
  EXPECT_EQ(file_text(journal_path), "");
}

// The tracker with a journal: spans wait until someone takes the database lock, the count bound,
// the time bound, a sleep or the exit.
class TrackerWithJournal : public SpanJournalTest {
 protected:
  // Builds an application context over the file database with a recording event sink, then drains
  // the process-wide notification channel so messages left by earlier tests do not reach this
  // tracker.
  TrackerWithJournal() : clock("2024-05-01T09:00:00+02:00") {
    auto ctx = std::make_shared<shell::AppContext>();
    state = std::make_shared<AppState>(open_db());
    ctx->managed.manage(state);
    ctx->events = sink;
    app = shell::AppHandle(ctx);
    tracker = tracker::TrackerState::start(now);
    while (notification::CHANNEL().try_receive()) {
    }
  }
  void use_journal(tracker::SpanJournalLimits limits = {}) {
    std::shared_ptr<SpanJournal> journal;
    {
      // Takes the connection without storing waiting spans, since none can wait before a journal
      // is attached.
      auto db = state->db.lock_as_it_stands();
      journal = SpanJournal::open(journal_path, *db, limits);
    }
    tracker::attach_span_journal(*state, journal);
  }
  // Advances the fake clock and reports a new window; handling it closes the running span.
  void change_after(int64_t seconds, const std::string& title) {
    clock.advance(seconds);
    tracker::Window w;
    w.title = title;
    w.executable_name = "App";
    w.date_from = w.date_to = clock();
    tracker::handle_notification(app, tracker, std::move(w), now);
  }
  // The database as it stands, without storing what waits.
  int64_t stored_spans() { return tracker_test::count(*state->db.lock_as_it_stands(), "triggers"); }

  std::shared_ptr<AppState> state;
  std::shared_ptr<tracker_test::RecordingSink> sink = std::make_shared<tracker_test::RecordingSink>();
  shell::AppHandle app;
  tracker_test::FakeClock clock;
  tracker::Clock now = [this] { return clock(); };
  tracker::TrackerState tracker;
};

TEST_F(TrackerWithJournal, SpansWaitUntilTheLockIsTakenEnoughWaitOrTheTrackerPauses) {
  tracker::SpanJournalLimits limits;
  // Five waiting spans trigger a fold.
  limits.fold_at = 5;
  use_journal(limits);
  for (int i = 0; i < 3; ++i) change_after(2, "window " + std::to_string(i));
  EXPECT_EQ(stored_spans(), 0);
  // Each closed span is announced to the sink when it closes, not when it is stored.
  EXPECT_EQ(sink->events.size(), 3u) << "announced at once";
  // Whoever takes the lock, a command answering the dashboard's reload among them, sees them.
  EXPECT_EQ(tracker_test::count(*state->db.lock(), "triggers"), 3);
  EXPECT_EQ(file_text(journal_path), "");

  for (int i = 0; i < 5; ++i) change_after(2, "more " + std::to_string(i));
  // Each change closes one span: 3 stored plus 5 new makes 8, the fifth reaching the fold count.
  EXPECT_EQ(stored_spans(), 8) << "the fifth waiting span folds them";

  change_after(2, "before the sleep");
  clock.advance(4);
  tracker::handle_notification(app, tracker, notification::Sleep{}, now);
  // The sleep closes "before the sleep" as the tenth span and stores everything waiting.
  EXPECT_EQ(stored_spans(), 10);

  change_after(2, "after the wake");  // stores the placeholder that ran since the sleep
  change_after(3, "last");
  clock.advance(5);
  auto done = std::make_shared<std::promise<void>>();
  tracker::handle_notification(app, tracker, notification::Finish{clock(), done}, now);
  // The wake stores the placeholder (11), "last" closes "after the wake" (12), and Finish closes
  // "last" (13) and folds.
  EXPECT_EQ(stored_spans(), 13);
  EXPECT_EQ(tracker_test::rows(*state->db.lock(), "SELECT title FROM triggers WHERE id > 11 ORDER BY id"),
            (Strings{"after the wake", "last"}));
}

TEST_F(TrackerWithJournal, TheOldestWaitingSpanIsStoredWithinTheTimeBound) {
  tracker::SpanJournalLimits limits;
  // With a 50 ms bound the journal sets a deadline as soon as one span waits.
  limits.max_wait = std::chrono::milliseconds(50);
  use_journal(limits);
  change_after(2, "a window");
  ASSERT_EQ(stored_spans(), 0);
  // No message comes: the step ends at the bound and stores the span.
  EXPECT_TRUE(tracker::run_tracker_step(app, tracker, now));
  EXPECT_EQ(stored_spans(), 1);
  EXPECT_FALSE(state->span_journal->deadline().has_value()) << "and then waits for messages alone";
}

}  // namespace
